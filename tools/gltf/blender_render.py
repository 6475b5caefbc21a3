# Renders a glTF file with Blender's own importer and Cycles on the CPU:
#
#   blender -b --factory-startup --python tools/gltf/blender_render.py -- IN.glb OUT.png [WIDTH HEIGHT [SAMPLES]]
#
# The file is imported into an empty scene and seen through its own camera
# (the first by name when it has several; no camera is an error), at WIDTH
# by HEIGHT (default 320 by 240) with SAMPLES samples a pixel (default 128,
# a second or two for the examples) and no denoising, which Debian's Blender
# may lack. glTF has no background: the world is a plain grey of 0.1, which
# lights an open surface about as POV-Ray's default ambient of 0.1 does.
#
# The lights keep the intensities of the file, read in the importer's
# "Unitless" lighting mode, in which a candela counts as a watt a steradian.
# zem_rd gives a light the intensity that makes, at the middle of the scene,
# pi lux for each unit of POV-Ray's light colour, so there it makes pi W/m²,
# of which a white diffuse surface in Cycles sends back 1/pi: white, as
# POV-Ray's light of colour 1 makes a white surface of diffuse 1 (POV-Ray's
# default diffuse, 0.6, sends back 0.6). The importer's default mode, "Standard",
# turns lumens into watts at 683 to 1, and the lights hardly show. A
# punctual light is a point: its shadows are hard, as POV-Ray's are. The
# view transform is "Standard", not "Filmic", so that 1 is white, as in
# POV-Ray. The picture is left without the text chunks in which Blender
# notes the date and the render times, so that the same file makes the same
# bytes.
#
# The exit status is 1 when the file could not be imported or rendered, 2
# for a wrong command line, else 0.
import os
import sys
import warnings

import bpy

# Blender 3.4's importer still names numpy.bool, which numpy 1.24 dropped.
import numpy

with warnings.catch_warnings():
    warnings.simplefilter("ignore", FutureWarning)  # numpy 1.24 warns on the look itself
    if not hasattr(numpy, "bool"):
        numpy.bool = bool

USAGE = "usage: blender -b --factory-startup --python blender_render.py -- IN.glb OUT.png [WIDTH HEIGHT [SAMPLES]]"


def fail(message):
    print("blender_render.py: " + message, file=sys.stderr, flush=True)
    return 1


def without_notes(path):
    """Drops the PNG's text chunks, where Blender notes the date and the
    render times, so that the same file makes the same bytes."""
    with open(path, "rb") as png:
        data = png.read()
    kept, at = [data[:8]], 8
    while at < len(data):
        length = int.from_bytes(data[at:at + 4], "big")
        end = at + 12 + length
        if data[at + 4:at + 8] != b"tEXt":
            kept.append(data[at:end])
        at = end
    with open(path, "wb") as png:
        png.write(b"".join(kept))


def arguments():
    argv = sys.argv
    rest = argv[argv.index("--") + 1:] if "--" in argv else []
    if len(rest) not in (2, 4, 5):
        return None
    try:
        width, height = (int(rest[2]), int(rest[3])) if len(rest) >= 4 else (320, 240)
        samples = int(rest[4]) if len(rest) == 5 else 128
    except ValueError:
        return None
    if width < 1 or height < 1 or samples < 1:
        return None
    return rest[0], rest[1], width, height, samples


def main():
    parsed = arguments()
    if parsed is None:
        print(USAGE, file=sys.stderr)
        return 2
    source, target, width, height, samples = parsed

    # An empty scene: without use_empty the factory scene brings a cube, a
    # camera and a light.
    bpy.ops.wm.read_factory_settings(use_empty=True)
    try:
        result = bpy.ops.import_scene.gltf(filepath=source, convert_lighting_mode="COMPAT")
    except Exception as error:  # the importer reports a broken file by raising
        return fail(f"{source}: {error}")
    if "FINISHED" not in result:
        return fail(f"{source}: the importer ended with " + ", ".join(sorted(result)))

    scene = bpy.context.scene
    cameras = sorted((o for o in scene.objects if o.type == "CAMERA"), key=lambda o: o.name)
    if not cameras:
        return fail(f"{source}: the file has no camera")
    scene.camera = cameras[0]
    for light in (o.data for o in scene.objects if o.type == "LIGHT"):
        light.shadow_soft_size = 0

    world = bpy.data.worlds.new("Plain grey")
    world.use_nodes = True
    background = world.node_tree.nodes["Background"]
    background.inputs["Color"].default_value = (0.1, 0.1, 0.1, 1)
    background.inputs["Strength"].default_value = 1
    scene.world = world

    render = scene.render
    render.engine = "CYCLES"
    scene.cycles.device = "CPU"
    scene.cycles.samples = samples
    scene.cycles.use_adaptive_sampling = False
    scene.cycles.use_denoising = False
    scene.cycles.seed = 0  # the same picture every time
    render.resolution_x = width
    render.resolution_y = height
    render.resolution_percentage = 100
    render.pixel_aspect_x = render.pixel_aspect_y = 1
    render.film_transparent = False
    scene.view_settings.view_transform = "Standard"
    scene.view_settings.look = "None"
    scene.view_settings.exposure = 0
    scene.view_settings.gamma = 1
    render.image_settings.file_format = "PNG"
    render.image_settings.color_mode = "RGB"
    render.image_settings.color_depth = "8"
    render.filepath = os.path.abspath(target)
    try:
        bpy.ops.render.render(write_still=True)
        without_notes(render.filepath)
    except Exception as error:
        return fail(f"{source}: {error}")
    return 0


sys.exit(main())
