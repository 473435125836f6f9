// Lint rules for the pages, their build scripts and the end-to-end tests. Layout is prettier's
// business, so nothing here is about it. Paths are from the top of the checkout, where
// `npm run lint` runs it.
import js from "@eslint/js";
import reactHooks from "eslint-plugin-react-hooks";
import globals from "globals";
import tseslint from "typescript-eslint";
import { importLayers } from "./build/import-layers.js";

export default tseslint.config(
  { ignores: ["frontend/dist/**", "**/node_modules/**"] },
  js.configs.recommended,
  tseslint.configs.recommended,
  {
    rules: {
      // A leading underscore marks a parameter that a signature needs and the body does not.
      "@typescript-eslint/no-unused-vars": [
        "error",
        { argsIgnorePattern: "^_", varsIgnorePattern: "^_", caughtErrors: "none", ignoreRestSiblings: true },
      ],
      "no-empty": ["error", { allowEmptyCatch: true }],
    },
  },
  {
    files: ["frontend/src/**", "frontend/public/**"],
    languageOptions: { globals: globals.browser },
  },
  {
    files: ["frontend/src/**/*.{ts,tsx}"],
    plugins: { "react-hooks": reactHooks },
    rules: {
      "react-hooks/rules-of-hooks": "error",
      "react-hooks/exhaustive-deps": "error",
    },
  },
  {
    // The main window's folders, lowest layer first. Tests may assemble any layers they exercise.
    files: ["frontend/src/pages/main/**/*.{ts,tsx}"],
    ignores: ["**/*.test.{ts,tsx}"],
    plugins: { pelmor: { rules: { "import-layers": importLayers } } },
    rules: {
      "pelmor/import-layers": [
        "error",
        {
          base: "frontend/src/pages/main",
          layers: [
            ["root"],
            ["model"],
            [
              "actions",
              "ai",
              "ai-conflicts",
              "changes",
              "commit-box",
              "diff",
              "identity",
              "log",
              "sidebar",
              "stash",
              "sync",
              "titlebar",
            ],
            ["workspace"],
            ["."],
          ],
        },
      ],
    },
  },
  {
    // Every command goes through shared/backend, which names its arguments and reply types once.
    files: ["frontend/src/**/*.{ts,tsx}"],
    ignores: ["frontend/src/shared/backend/**", "frontend/src/shell/**"],
    rules: {
      "no-restricted-syntax": [
        "error",
        {
          selector: "ImportSpecifier[imported.name='invoke']",
          message: "Send commands through shared/backend, not the shell's invoke.",
        },
        {
          selector: "MemberExpression[property.name='invoke']",
          message: "Send commands through shared/backend, not the shell's invoke.",
        },
      ],
    },
  },
  {
    files: ["frontend/*.{js,ts}", "frontend/build/**", "e2e/**"],
    languageOptions: { globals: globals.node },
  },
);
