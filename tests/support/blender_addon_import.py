# Installs the ZEM import add-on in Blender as a user does, runs its import
# once, and prints what came of it:
#
#   blender -b --factory-startup --python blender_addon_import.py -- ADDON.py CASE.json
#
# CASE.json: {"file": the .zem to import, "zem_rd": the add-on's preference
# (may be empty), "tolerance": a number or null, "salvage": true/false}.
# BLENDER_USER_CONFIG and BLENDER_USER_SCRIPTS should name folders of the
# test's own, where the add-on is installed and enabled.
#
# It prints the line "ZEM_ADDON_BEGIN" just before the import, so that
# Blender's prints of the operator's reports ("Info: ...", "Warning: ...",
# "Error: ...") can be told from the install's, then one line of JSON after
# "ZEM_ADDON_IMPORT ": {result, exception, and what Blender holds afterwards
# in the form of tools/gltf/blender_import.py's summary}.
import json
import os
import runpy
import sys

import bpy

here = os.path.dirname(os.path.abspath(__file__))
summary_of_scene = runpy.run_path(os.path.join(here, "..", "..", "tools", "gltf", "blender_import.py"),
                                  run_name="zem_blender_summary")["summary_of_scene"]


def main():
    argv = sys.argv[sys.argv.index("--") + 1:]
    addon, case_file = argv
    with open(case_file, encoding="utf-8") as f:
        case = json.load(f)
    # An empty scene first: reading the factory settings again would take
    # the add-on back out of the preferences.
    bpy.ops.wm.read_factory_settings(use_empty=True)
    bpy.ops.preferences.addon_install(filepath=addon)
    module = os.path.splitext(os.path.basename(addon))[0]
    bpy.ops.preferences.addon_enable(module=module)
    bpy.context.preferences.addons[module].preferences.zem_rd_path = case["zem_rd"]

    options = {"filepath": case["file"], "salvage": case["salvage"]}
    if case["tolerance"] is not None:
        options["tolerance"] = case["tolerance"]
    outcome = {"result": None, "exception": None}
    print("ZEM_ADDON_BEGIN", flush=True)
    try:
        outcome["result"] = sorted(bpy.ops.import_scene.zem(**options))
    except RuntimeError as error:  # an operator that reports an error raises it
        outcome["exception"] = str(error)
    sys.stdout.flush()
    outcome.update(summary_of_scene())
    print("ZEM_ADDON_IMPORT " + json.dumps(outcome), flush=True)


main()
