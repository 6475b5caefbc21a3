# Imports glTF files (and .obj, .stl files, by their extension) with
# Blender's own importers and prints what Blender made of each, as one line
# of JSON after the prefix below:
#
#   blender -b --factory-startup --python tools/gltf/blender_import.py -- A.glb [B.glb...]
#
# Each file is imported into an empty scene of its own. Its line holds:
#   file       the file as named
#   error      present when the import failed: the importer's message
#   objects    [{name, type, parent, data}] in name order (parent and data
#              are names or null)
#   meshes     [{name, polygons, vertices, materials, uv_layers}] with the
#              names of the mesh's material slots and of its UV maps
#   materials  [{name, base_color, metallic, roughness, alpha, transmission,
#              ior, emission, base_color_image}] from the Principled BSDF
#              that the importer makes (null where there is none);
#              base_color_image is the image texture node that feeds its
#              Base Color, {image, size, interpolation, extension}, or null
#   cameras    [{name, type, lens, angle_y, sensor_fit, ortho_scale,
#              clip_start, clip_end}]
#   lights     [{name, type, color, energy, spot_size, spot_blend}]
#
# Blender's other output goes to standard output too: read the lines that
# start with the prefix. The exit status is 1 when some file failed to
# import, else 0.
import json
import sys
import warnings

import bpy

PREFIX = "ZEM_BLENDER_IMPORT "

# Blender 3.4's importer still names numpy.bool, which numpy 1.24 dropped.
import numpy

with warnings.catch_warnings():
    warnings.simplefilter("ignore", FutureWarning)  # numpy 1.24 warns on the look itself
    if not hasattr(numpy, "bool"):
        numpy.bool = bool


def name_of(thing):
    return thing.name if thing is not None else None


def principled(material):
    if not material.use_nodes or material.node_tree is None:
        return None
    for node in material.node_tree.nodes:
        if node.type == "BSDF_PRINCIPLED":
            return node
    return None


def input_value(node, name):
    socket = node.inputs.get(name)
    if socket is None:
        return None
    value = socket.default_value
    try:
        return [round(v, 6) for v in value]
    except TypeError:
        return round(value, 6)


def image_feeding(node, name):
    """The image texture node linked to the input, through any nodes between."""
    socket = node.inputs.get(name) if node is not None else None
    seen = set()
    while socket is not None and socket.is_linked:
        source = socket.links[0].from_node
        if source.type == "TEX_IMAGE":
            image = source.image
            return {"image": name_of(image), "size": list(image.size) if image is not None else None,
                    "interpolation": source.interpolation, "extension": source.extension}
        if source.name in seen:
            return None
        seen.add(source.name)
        socket = next((s for s in source.inputs if s.is_linked), None)
    return None


def material_summary(material):
    node = principled(material)
    summary = {"name": material.name}
    for key, socket in (("base_color", "Base Color"), ("metallic", "Metallic"), ("roughness", "Roughness"),
                        ("alpha", "Alpha"), ("transmission", "Transmission"), ("ior", "IOR"),
                        ("emission", "Emission")):
        summary[key] = input_value(node, socket) if node is not None else None
    summary["base_color_image"] = image_feeding(node, "Base Color")
    return summary


def summary_of_scene():
    objects = sorted(bpy.data.objects, key=lambda o: o.name)
    return {
        "objects": [{"name": o.name, "type": o.type, "parent": name_of(o.parent), "data": name_of(o.data)}
                    for o in objects],
        "meshes": [{"name": m.name, "polygons": len(m.polygons), "vertices": len(m.vertices),
                    "materials": [name_of(s) for s in m.materials], "uv_layers": [u.name for u in m.uv_layers]}
                   for m in sorted(bpy.data.meshes, key=lambda m: m.name)],
        "materials": [material_summary(m) for m in sorted(bpy.data.materials, key=lambda m: m.name)],
        "cameras": [{"name": c.name, "type": c.type, "lens": round(c.lens, 6), "angle_y": round(c.angle_y, 6),
                     "sensor_fit": c.sensor_fit, "ortho_scale": round(c.ortho_scale, 6),
                     "clip_start": round(c.clip_start, 6), "clip_end": round(c.clip_end, 6)}
                    for c in sorted(bpy.data.cameras, key=lambda c: c.name)],
        "lights": [{"name": l.name, "type": l.type, "color": [round(v, 6) for v in l.color],
                    "energy": round(l.energy, 6),
                    "spot_size": round(l.spot_size, 6) if l.type == "SPOT" else None,
                    "spot_blend": round(l.spot_blend, 6) if l.type == "SPOT" else None}
                   for l in sorted(bpy.data.lights, key=lambda l: l.name)],
    }


def main():
    argv = sys.argv
    files = argv[argv.index("--") + 1:] if "--" in argv else []
    if not files:
        print("usage: blender -b --factory-startup --python blender_import.py -- FILE.glb...", file=sys.stderr)
        return 2
    failed = False
    for path in files:
        # An empty scene: without use_empty the factory scene brings a cube,
        # a camera and a light.
        bpy.ops.wm.read_factory_settings(use_empty=True)
        summary = {"file": path}
        try:
            if path.lower().endswith(".obj"):
                result = bpy.ops.import_scene.obj(filepath=path)
            elif path.lower().endswith(".stl"):
                result = bpy.ops.import_mesh.stl(filepath=path)
            else:
                result = bpy.ops.import_scene.gltf(filepath=path)
            if "FINISHED" not in result:
                summary["error"] = "the importer ended with " + ", ".join(sorted(result))
        except Exception as error:  # the importer reports a broken file by raising
            summary["error"] = str(error)
        if "error" in summary:
            failed = True
        summary.update(summary_of_scene())
        print(PREFIX + json.dumps(summary), flush=True)
    return 1 if failed else 0


# Run as a script; other scripts load it for summary_of_scene().
if __name__ == "__main__":
    sys.exit(main())
