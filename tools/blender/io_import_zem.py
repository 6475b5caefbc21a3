# File > Import > ZEM (.zem) for Blender: the scene of a ZEM file, through
# zem_rd's glTF target and Blender's own glTF importer.
#
# The import runs `zem_rd --target=gltf --no-log -o TMP.glb FILE` in a
# temporary folder, imports TMP.glb and removes the folder. What zem_rd says
# on standard error is shown in Blender, line by line: its notes as
# information, its "!!" lines as warnings, and as errors when it failed.
# Status 1 (no ZEM file, a file that cannot be read, ...) imports nothing;
# status 2 (damage, objects left out or changed in the meshes) imports what was
# written, with warnings.
#
# zem_rd is the program named in the add-on's preferences, else the one on
# the PATH, else one beside this file.
import os
import shutil
import subprocess
import tempfile
import warnings

import bpy
from bpy.props import BoolProperty, FloatProperty, StringProperty
from bpy_extras.io_utils import ImportHelper

bl_info = {
    "name": "Import ZEM scene",
    "author": "zem_rd developers",
    "version": (0, 1, 0),
    "blender": (3, 4, 0),
    "location": "File > Import > ZEM (.zem)",
    "description": "Imports the scene of a ZEM file as meshes, through zem_rd's glTF target",
    "category": "Import-Export",
}

# A translation of a file of any size ends well inside this; past it the
# program is taken to hang, and ended.
RUN_SECONDS = 600


def _numpy_bool_for_the_gltf_importer():
    """Blender 3.4's glTF importer still names numpy.bool, which numpy 1.24
    dropped; where it is gone, it is the builtin bool it stood for."""
    try:
        import numpy
    except ImportError:
        return
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")  # numpy 1.24 warns on the look itself
        if not hasattr(numpy, "bool"):
            numpy.bool = bool


def _executable(path):
    return bool(path) and os.path.isfile(path) and os.access(path, os.X_OK)


def find_zem_rd(preference):
    """The zem_rd to run, or None: the preference, the PATH, beside this file."""
    if preference:
        path = bpy.path.abspath(preference)
        return path if _executable(path) else None
    on_path = shutil.which("zem_rd")
    if on_path:
        return on_path
    beside = os.path.join(os.path.dirname(os.path.abspath(__file__)), "zem_rd")
    return beside if _executable(beside) else None


def zem_rd_command(zem_rd, source, output, tolerance, salvage):
    """The argument list of one run; the file comes after "--", so that no
    name can pass for an option. Blender keeps the tolerance as a float32:
    six digits give back the number typed (0.01, not 0.009999999776)."""
    command = [zem_rd, "--target=gltf", "--no-log", "--tolerance=%.6g" % tolerance, "-o", output]
    if salvage:
        command.append("--salvage")
    return command + ["--", source]


def report_kind(line, failed):
    """The kind of report one line of zem_rd's standard error makes."""
    if line.startswith("!!"):
        return "ERROR" if failed else "WARNING"
    return "INFO"


class ZemPreferences(bpy.types.AddonPreferences):
    bl_idname = __name__

    zem_rd_path: StringProperty(
        name="zem_rd",
        description="The zem_rd program to run; empty: the one on the PATH, else one beside the add-on",
        subtype="FILE_PATH",
        default="",
    )

    def draw(self, context):
        self.layout.prop(self, "zem_rd_path")


class ImportZem(bpy.types.Operator, ImportHelper):
    """Import the scene of a ZEM file as meshes"""

    bl_idname = "import_scene.zem"
    bl_label = "Import ZEM"
    bl_options = {"REGISTER", "UNDO"}

    filename_ext = ".zem"
    filter_glob: StringProperty(default="*.zem", options={"HIDDEN"})

    tolerance: FloatProperty(
        name="Tolerance",
        description="How far a mesh may lie from its shape, as a fraction of the shape's size",
        default=0.01,
        min=0.00001,
        max=1.0,
        soft_min=0.0001,
        soft_max=0.1,
        precision=4,
        step=0.1,
    )
    salvage: BoolProperty(
        name="Salvage",
        description="Translate a damaged file as far as it is whole",
        default=False,
    )

    def execute(self, context):
        preferences = context.preferences.addons[__name__].preferences if __name__ in context.preferences.addons else None
        preference = preferences.zem_rd_path if preferences is not None else ""
        zem_rd = find_zem_rd(preference)
        if zem_rd is None:
            where = "at " + preference if preference else "on the PATH nor beside the add-on"
            self.report({"ERROR"}, "zem_rd is not " + where + ": name it in the add-on's preferences")
            return {"CANCELLED"}
        source = os.path.abspath(bpy.path.abspath(self.filepath))

        with tempfile.TemporaryDirectory(prefix="zem_import_") as folder:
            output = os.path.join(folder, "scene.glb")
            try:
                run = subprocess.run(
                    zem_rd_command(zem_rd, source, output, self.tolerance, self.salvage),
                    cwd=folder, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                    timeout=RUN_SECONDS)
            except (OSError, subprocess.TimeoutExpired) as error:
                self.report({"ERROR"}, "zem_rd could not be run: " + str(error))
                return {"CANCELLED"}
            failed = run.returncode not in (0, 2) or not os.path.isfile(output)
            for line in run.stderr.decode("utf-8", "replace").splitlines():
                if line.strip():
                    self.report({report_kind(line, failed)}, line)
            if failed:
                self.report({"ERROR"}, "zem_rd ended with status %d: nothing imported from %s"
                            % (run.returncode, os.path.basename(source)))
                return {"CANCELLED"}

            _numpy_bool_for_the_gltf_importer()
            try:
                result = bpy.ops.import_scene.gltf(filepath=output)
            except RuntimeError as error:
                self.report({"ERROR"}, "Blender's glTF importer failed: " + str(error))
                return {"CANCELLED"}
        if "FINISHED" not in result:
            self.report({"ERROR"}, "Blender's glTF importer ended with " + ", ".join(sorted(result)))
            return {"CANCELLED"}
        if run.returncode == 2:
            self.report({"WARNING"}, "Imported %s, not whole: see the warnings above" % os.path.basename(source))
        return {"FINISHED"}


def menu_import(self, context):
    self.layout.operator(ImportZem.bl_idname, text="ZEM (.zem)")


classes = (ZemPreferences, ImportZem)


def register():
    for cls in classes:
        bpy.utils.register_class(cls)
    bpy.types.TOPBAR_MT_file_import.append(menu_import)


def unregister():
    bpy.types.TOPBAR_MT_file_import.remove(menu_import)
    for cls in reversed(classes):
        bpy.utils.unregister_class(cls)
