#!/usr/bin/env node
// Validates glTF files (.glb or .gltf) with the Khronos glTF validator and
// prints, for each file named on the command line, one line of JSON:
//
//   {"file":"a.glb","numErrors":0,"numWarnings":0,"numInfos":1,"numHints":0,
//    "messages":[{"code":"UNUSED_OBJECT","severity":"info","pointer":"/meshes/0","message":"..."}]}
//
// Every message is listed, whatever its severity. A file that cannot be read
// or that the validator cannot parse at all gets a line with "failure" set
// and counts as having an error.
//
// Exit status: 0 when no file has an error (warnings allowed), 1 when some
// file has one, 2 when the command line names no file.
//
// The validator comes from node_modules beside this script: run `npm ci` in
// this folder once (tools/setup does).
"use strict";

const fs = require("fs");
const path = require("path");
const validator = require(path.join(__dirname, "node_modules", "gltf-validator"));

const severityNames = ["error", "warning", "info", "hint"];

async function validateFile(file) {
    let bytes;
    try {
        bytes = fs.readFileSync(file);
    } catch (error) {
        return {file, failure: String(error.message), numErrors: 1, numWarnings: 0, numInfos: 0, numHints: 0, messages: []};
    }
    try {
        const report = await validator.validateBytes(new Uint8Array(bytes), {
            uri: path.basename(file),
            maxIssues: 0,  // all of them
            writeTimestamp: false,
        });
        const issues = report.issues;
        return {
            file,
            numErrors: issues.numErrors,
            numWarnings: issues.numWarnings,
            numInfos: issues.numInfos,
            numHints: issues.numHints,
            truncated: Boolean(report.truncated),
            messages: issues.messages.map((m) => ({
                code: m.code,
                severity: severityNames[m.severity] ?? String(m.severity),
                pointer: m.pointer ?? (m.offset !== undefined ? `byte ${m.offset}` : ""),
                message: m.message,
            })),
        };
    } catch (error) {
        return {file, failure: String(error), numErrors: 1, numWarnings: 0, numInfos: 0, numHints: 0, messages: []};
    }
}

async function main() {
    const files = process.argv.slice(2);
    if (files.length === 0) {
        console.error("usage: node validate.js FILE.glb...");
        return 2;
    }
    let failed = false;
    for (const file of files) {
        const summary = await validateFile(file);
        if (summary.numErrors > 0) failed = true;
        console.log(JSON.stringify(summary));
    }
    return failed ? 1 : 0;
}

main().then((status) => { process.exitCode = status; });
