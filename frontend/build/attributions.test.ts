// @vitest-environment node
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { debianLicence, debianPackages, npmPackages, renderAttributions, type RunProgram } from "./attributions.ts";

let dir: string;
beforeEach(() => {
  dir = mkdtempSync(join(tmpdir(), "pelmor-attributions-"));
});
afterEach(() => rmSync(dir, { recursive: true, force: true }));

function write(path: string, text: string) {
  mkdirSync(join(dir, path, ".."), { recursive: true });
  writeFileSync(join(dir, path), text);
}

const copyright = (licence: string) =>
  `Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n\nFiles: debian/*\nLicense: GPL-2+\n\nFiles: *\nCopyright: 2020 Someone <a@b.c>\nLicense: ${licence}\n\nLicense: Expat\n Permission is hereby granted...\n`;

describe("debianLicence", () => {
  it.each([
    ["Expat", "MIT"],
    ["LGPL-2.1+ and Expat", "LGPL-2.1-or-later AND MIT"],
    ["AFL-2.0 or LGPL-2+", "AFL-2.0 OR LGPL-2.0-or-later"],
    ["GPL-2 with linking exception, origin admission", "GPL-2.0-only WITH GCC-exception-2.0"],
    ["curl", "curl"],
  ])("the files' licence %j is %s", (debian, spdx) => {
    expect(debianLicence(copyright(debian))).toBe(spdx);
  });

  it("refuses a copyright file that names no licence for the package's files", () => {
    expect(() => debianLicence("Files: debian/*\nLicense: GPL-2+\n")).toThrow(/no licence/);
  });
});

describe("the dependencies read from package metadata", () => {
  it("takes the front end's runtime dependencies only, with version, licence and licence file", () => {
    write(
      "package.json",
      JSON.stringify({ dependencies: { lib: "^1", "@scope/font": "^5" }, devDependencies: { tool: "^2" } }),
    );
    write("node_modules/lib/package.json", JSON.stringify({ version: "1.2.3", license: "MIT" }));
    write("node_modules/lib/LICENSE.md", "MIT text");
    write("node_modules/@scope/font/package.json", JSON.stringify({ version: "5.0.0", license: "OFL-1.1" }));
    write("node_modules/@scope/font/LICENSE", "OFL text");
    expect(npmPackages(dir)).toEqual([
      { name: "lib", version: "1.2.3", licence: "MIT", licenceText: "MIT text" },
      { name: "@scope/font", version: "5.0.0", licence: "OFL-1.1", licenceText: "OFL text" },
    ]);
  });

  it("fails the build for a dependency without a licence file", () => {
    write("package.json", JSON.stringify({ dependencies: { bare: "^1" } }));
    write("node_modules/bare/package.json", JSON.stringify({ version: "1.0.0", license: "MIT" }));
    expect(() => npmPackages(dir)).toThrow(/bare ships no licence file/);
  });

  it("asks dpkg for each listed package's version, without a shell", () => {
    write("list.txt", "# comment\nlibfoo1\n\n  libbar-dev  \n");
    write("doc/libfoo1/copyright", copyright("Expat"));
    write("doc/libbar-dev/copyright", copyright("BSD-3-clause"));
    const calls: [string, string[]][] = [];
    const run: RunProgram = (program, args) => {
      calls.push([program, args]);
      return `${args.at(-1)}-version\n`;
    };
    const packages = debianPackages(join(dir, "list.txt"), run, join(dir, "doc"));
    expect(packages.map(({ name, version, licence }) => [name, version, licence])).toEqual([
      ["libfoo1", "libfoo1-version", "MIT"],
      ["libbar-dev", "libbar-dev-version", "BSD-3-Clause"],
    ]);
    expect(calls[0]).toEqual(["dpkg-query", ["--show", "--showformat=${Version}", "libfoo1"]]);
  });
});

describe("renderAttributions", () => {
  it("groups packages that share a licence text and escapes every text", () => {
    const mit = "Copyright <a@b.c> & others";
    const html = renderAttributions(
      [{ name: "libx", version: "1", licence: "Apache-2.0", licenceText: "Apache" }],
      [
        { name: "react", version: "19", licence: "MIT", licenceText: mit },
        { name: "react-dom", version: "19", licence: "MIT", licenceText: mit },
        { name: "<script>", version: "1", licence: "MIT", licenceText: "other" },
      ],
    );
    expect(html.match(/<section/g)).toHaveLength(3);
    expect(html).toContain("<strong>react</strong> 19 <code>MIT</code></li><li><strong>react-dom</strong>");
    expect(html).toContain("View MIT License (MIT) license text");
    expect(html).toContain("Copyright &#60;a@b.c&#62; &#38; others");
    expect(html).not.toContain("<script>");
  });
});
