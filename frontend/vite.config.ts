/// <reference types="vitest/config" />
import react from "@vitejs/plugin-react";
import { availableParallelism } from "node:os";
import { fileURLToPath } from "node:url";
import { defineConfig } from "vite";
import { attributions } from "./build/attributions.ts";
import { pagePolicy } from "./build/page-policy.ts";

const local = (path: string) => fileURLToPath(new URL(path, import.meta.url));

export default defineConfig({
  base: "/",
  plugins: [
    react(),
    attributions({
      page: "ATTRIBUTIONS.html",
      projectDir: local("."),
      debianPackageList: local("../src/context/linked-debian-packages.txt"),
    }),
    pagePolicy({
      bootstrapFile: local("./src/pages/theme-bootstrap.js"),
      bootstrapPages: ["settings.html", "clone.html", "about.html", "result-log.html"],
    }),
  ],
  build: {
    outDir: "dist",
    emptyOutDir: true,
    assetsDir: "assets",
    // Every asset is a file of its own: the policy has no data: source for fonts.
    assetsInlineLimit: 0,
    // The polyfill would be an inline script, which the policy blocks.
    modulePreload: { polyfill: false },
    rolldownOptions: {
      // The keys name the entry modules in assets/.
      input: {
        main: local("./index.html"),
        settings: local("./settings.html"),
        clone: local("./clone.html"),
        about: local("./about.html"),
        resultLog: local("./result-log.html"),
        attributions: local("./ATTRIBUTIONS.html"),
      },
      output: {
        // What every page loads: the UI framework, the text catalogue and the shell interface.
        codeSplitting: {
          groups: [{ name: "global", test: /node_modules|[\\/]src[\\/](shell|shared)[\\/]/ }],
        },
      },
    },
  },
  test: {
    // A file that touches no page says `// @vitest-environment node` on its first line: a page
    // environment costs about a second to set up, more than most such files take to run.
    environment: "jsdom",
    // Vitest runs beside the other suites, at a lower priority than the end-to-end run: on two
    // busy processors a page test that takes half a second alone can take several.
    testTimeout: 20_000,
    // A worker that has not started within Vitest's fixed 90 s fails its files unrun. On a loaded
    // machine workers starting at once share the same little processor time, so only a few run:
    // half the processors this process may use, at most four.
    pool: "forks",
    maxWorkers: Math.min(2, Math.max(1, Math.floor(availableParallelism() / 4))),
    include: ["src/**/*.test.{ts,tsx}", "build/**/*.test.ts"],
    globalSetup: ["build/command-table.ts"],
  },
});
