// A lint rule that keeps the imports between a page's folders running one way: down the layers.
// The folders under `base` are listed in layers, lowest first; "." names the files directly in
// `base`. A file may import its own folder and any folder of a lower layer; the folders of one layer
// may import each other. A folder the table does not list is reported, so a new folder is placed on
// purpose rather than by accident.
import path from "node:path";

const SPECIFIER_NODES = ["ImportDeclaration", "ExportNamedDeclaration", "ExportAllDeclaration", "ImportExpression"];

function folderOf(base, file) {
  const relative = path.relative(base, file);
  if (relative.startsWith("..") || path.isAbsolute(relative)) return null;
  const parts = relative.split(path.sep);
  return parts.length === 1 ? "." : parts[0];
}

export const importLayers = {
  meta: {
    type: "problem",
    docs: { description: "imports between a page's folders run down the layers" },
    schema: [
      {
        type: "object",
        properties: {
          base: { type: "string" },
          layers: { type: "array", items: { type: "array", items: { type: "string" } } },
        },
        required: ["base", "layers"],
        additionalProperties: false,
      },
    ],
    messages: {
      upward: "'{{from}}' may not import from '{{to}}': it sits in a higher layer.",
      unlisted: "The folder '{{folder}}' has no layer: add it to the import-layers table.",
    },
  },
  create(context) {
    const { base: baseOption, layers } = context.options[0];
    const base = path.resolve(context.cwd, baseOption);
    const layerOf = new Map(layers.flatMap((folders, index) => folders.map((folder) => [folder, index])));
    const from = folderOf(base, context.filename);
    if (from === null) return {};

    const check = (node) => {
      const source = node.source;
      if (!source || source.type !== "Literal" || typeof source.value !== "string") return;
      if (!source.value.startsWith(".")) return;
      const to = folderOf(base, path.resolve(path.dirname(context.filename), source.value));
      if (to === null || to === from) return;
      for (const folder of [from, to]) {
        if (!layerOf.has(folder)) {
          context.report({ node: source, messageId: "unlisted", data: { folder } });
          return;
        }
      }
      if (layerOf.get(to) > layerOf.get(from))
        context.report({ node: source, messageId: "upward", data: { from, to } });
    };
    return Object.fromEntries(SPECIFIER_NODES.map((type) => [type, check]));
  },
};
