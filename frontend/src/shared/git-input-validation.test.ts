// @vitest-environment node
import { describe, expect, it } from "vitest";
import { validateBranchName, validateRemoteName, validateRepoUrl, validateTagName } from "./git-input-validation";

describe("validateBranchName", () => {
  it.each<[string, string | null]>([
    ["  feature/login  ", null],
    ["", null],
    ["   ", null],
    ["HEAD", "validation.branchHead"],
    [" HEAD ", "validation.branchHead"],
    ["release.lock", "validation.branchInvalid"],
    ["a..b", "validation.branchInvalid"],
    ["-x", "validation.branchInvalid"],
    ["my branch", "validation.branchInvalid"],
    ["a@{1}", "validation.branchInvalid"],
    ["/lead", "validation.branchInvalid"],
    [".hidden", "validation.branchInvalid"],
    ["trail/", "validation.branchInvalid"],
    ["trail.", "validation.branchInvalid"],
    ["a//b", "validation.branchInvalid"],
    ...["~", "^", ":", "?", "*", "[", "\\"].map((c): [string, string] => [`a${c}b`, "validation.branchInvalid"]),
  ])("%j gives %s", (name, expected) => {
    expect(validateBranchName(name)).toBe(expected);
  });
});

describe.each([
  ["remote", validateRemoteName],
  ["tag", validateTagName],
] as const)("validate %s name", (kind, validate) => {
  it.each<[string, string | null]>([
    ["origin", null],
    ["v1.2.3", null],
    ["-x", `validation.${kind}StartsWithDash`],
    ["a\tb", `validation.${kind}Spaces`],
    ["a b", `validation.${kind}Spaces`],
    ["a\u0001b", `validation.${kind}Invalid`],
    ["a\u007fb", `validation.${kind}Invalid`],
    ["a..b", `validation.${kind}Invalid`],
    ["x.lock", `validation.${kind}Invalid`],
    ["a:b", `validation.${kind}Invalid`],
  ])("%j gives %s", (name, expected) => {
    expect(validate(name)).toBe(expected);
  });
});

describe("validateRepoUrl", () => {
  it.each<[string, string | null]>([
    ["https://example.com/r.git", null],
    ["  git@example.com:r.git ", null],
    ["", null],
    ["   ", null],
    ["https://example.com/-x.git", null],
    ["-x", "validation.repoUrlStartsWithDash"],
    ["  -x", "validation.repoUrlStartsWithDash"],
    ["--upload-pack=touch /tmp/x", "validation.repoUrlStartsWithDash"],
    ["https://example.com/\u007fr", "validation.repoUrlInvalidCharacters"],
    ["https://example.com/\nr", "validation.repoUrlInvalidCharacters"],
  ])("%j gives %s", (url, expected) => {
    expect(validateRepoUrl(url)).toBe(expected);
  });
});
