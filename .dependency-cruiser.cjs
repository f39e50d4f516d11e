// The interface's layers, checked by `make test-ui`:
//   common, bridge → editor, preview, runner, history, vault → note → shell → main.tsx
// A folder imports only its own files and the folders below it; the five
// middle folders never import each other; the note's life cycle uses the
// editor's document, the vault's paths and the local history. A cycle
// anywhere fails too.
/** @type {import('dependency-cruiser').IConfiguration} */
module.exports = {
  forbidden: [
    {
      name: "no-cycle",
      comment: "An import cycle ties modules that should be able to change apart.",
      severity: "error",
      from: { path: "^ui/" },
      to: { circular: true },
    },
    {
      name: "common-is-the-floor",
      comment: "ui/common holds widgets and helpers every folder shares; it imports no other folder.",
      severity: "error",
      from: { path: "^ui/common/" },
      to: { path: "^ui/", pathNot: "^ui/common/" },
    },
    {
      name: "bridge-imports-no-interface",
      comment: "ui/bridge talks to the host; it knows nothing of what the interface shows.",
      severity: "error",
      from: { path: "^ui/bridge/" },
      to: { path: "^ui/", pathNot: "^ui/(bridge|common)/" },
    },
    {
      name: "subsystems-stay-apart",
      comment:
        "editor, preview, runner, history and vault each import only themselves, bridge and common; " +
        "the shell is what puts them together.",
      severity: "error",
      from: { path: "^ui/(editor|preview|runner|history|vault)/", pathNot: "\\.test\\.tsx?$" },
      to: { path: "^ui/", pathNot: ["^ui/$1/", "^ui/(bridge|common)/"] },
    },
    {
      name: "subsystem-tests-stay-apart",
      comment:
        "The same for tests, with one exception: the preview's session tests feed it " +
        "from the editor's own document store, the pairing the app makes.",
      severity: "error",
      from: { path: "^ui/(editor|preview|runner|history|vault)/.+\\.test\\.tsx?$" },
      to: {
        path: "^ui/",
        pathNot: ["^ui/$1/", "^ui/(bridge|common)/", "^ui/editor/documentStore\\.ts$"],
      },
    },
    {
      name: "note-sits-on-its-parts",
      comment:
        "The note's life cycle loads and saves through the vault, keeps its text in the " +
        "editor's document store and its versions in the local history; it knows no screen.",
      severity: "error",
      from: { path: "^ui/note/" },
      to: { path: "^ui/", pathNot: ["^ui/note/", "^ui/(bridge|common|vault|history)/", "^ui/editor/documentStore\\.ts$"] },
    },
    {
      name: "shell-is-below-main",
      severity: "error",
      from: { path: "^ui/(bridge|common|editor|preview|runner|history|vault|note|shell)/" },
      to: { path: "^ui/main\\.tsx$" },
    },
  ],
  options: {
    doNotFollow: { path: "node_modules" },
    includeOnly: "^ui/",
    tsPreCompilationDeps: true,
    tsConfig: { fileName: "tsconfig.json" },
    enhancedResolveOptions: {
      exportsFields: ["exports"],
      conditionNames: ["import", "require", "node", "default", "types"],
    },
  },
};
