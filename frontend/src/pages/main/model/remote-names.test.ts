// @vitest-environment node
import { describe, expect, it } from "vitest";
import { splitRemoteRef } from "./remote-names";

describe("splitting a remote-tracking name", () => {
  it.each([
    ["origin/main", ["origin"], { remote: "origin", branch: "main" }],
    ["origin/feature/x", ["origin"], { remote: "origin", branch: "feature/x" }],
    ["team/alpha/feature", ["team", "team/alpha"], { remote: "team/alpha", branch: "feature" }],
    ["team/beta/feature", ["team", "team/alpha"], { remote: "team", branch: "beta/feature" }],
    ["upstream/main", [], { remote: "upstream", branch: "main" }],
    ["team/alpha", ["team/alpha"], { remote: "team", branch: "alpha" }],
    ["main", ["origin"], null],
  ])("%s with remotes %j", (name, remotes, expected) => {
    expect(splitRemoteRef(name, remotes)).toEqual(expected);
  });
});
