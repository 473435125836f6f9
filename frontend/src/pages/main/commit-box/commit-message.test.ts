// @vitest-environment node
import { describe, expect, it } from "vitest";
import {
  buildMessage,
  clampBoxHeight,
  commitWorkflow,
  mergeCommitMessage,
  mergeMessageParts,
  primaryLabelKey,
  splitMessage,
  subjectHint,
} from "./commit-message";

const noSequencer = {
  mergeInProgress: false,
  rebaseInProgress: false,
  cherryPickInProgress: false,
  revertInProgress: false,
};

describe("message shape", () => {
  it.each([
    ["Subject", { subject: "Subject", body: "" }],
    ["Subject\n\nBody\nmore", { subject: "Subject", body: "Body\nmore" }],
    ["Subject\nBody", { subject: "Subject", body: "Body" }],
    ["Subject\n\n\nBody", { subject: "Subject", body: "\nBody" }],
  ])("splits %j", (message, parts) => {
    expect(splitMessage(message)).toEqual(parts);
  });

  it.each([
    ["  Fix  ", "   ", "Fix"],
    ["Fix", "\n Body \n", "Fix\n\nBody"],
  ])("builds %j + %j", (subject, body, message) => {
    expect(buildMessage(subject, body)).toBe(message);
  });

  it("drops comment lines from a merge message", () => {
    const message = "Merge branch 'topic'\n# Conflicts:\n#\tfile.txt\n";
    expect(mergeMessageParts(message)).toEqual({ subject: "Merge branch 'topic'", body: "" });
    expect(mergeCommitMessage(message)).toBe("Merge branch 'topic'");
    expect(mergeCommitMessage("# only\n# comments")).toBe("# only\n# comments");
    expect(mergeCommitMessage(null)).toBe("");
  });
});

describe("the subject hint", () => {
  it.each([
    ["a".repeat(73), 72, 1, { kind: "tooLong", limit: 72 }],
    ["a".repeat(72), 72, 1, null],
    ["a".repeat(500), 0, 1, null],
    ["   ", 72, 1, { kind: "required" }],
    ["", 72, 0, null],
  ] as const)("%j with limit %i and %i staged", (subject, limit, staged, hint) => {
    expect(subjectHint(subject, limit, staged)).toEqual(hint);
  });
});

describe("the primary button", () => {
  it.each([
    [{ committing: true, action: "commitAndPush", amend: false, flags: noSequencer }, "commitBox.committingAndPushing"],
    [
      { committing: false, action: "commit", amend: true, flags: { ...noSequencer, rebaseInProgress: true } },
      "commitBox.rebaseInProgress",
    ],
    [
      { committing: false, action: "commit", amend: false, flags: { ...noSequencer, cherryPickInProgress: true } },
      "commitBox.cherryPickInProgress",
    ],
    [
      { committing: false, action: "commitAndPush", amend: true, flags: { ...noSequencer, mergeInProgress: true } },
      "commitBox.amendAndPush",
    ],
    [
      { committing: false, action: "commit", amend: false, flags: { ...noSequencer, mergeInProgress: true } },
      "commitBox.commitMerge",
    ],
    [
      { committing: false, action: "commit", amend: false, flags: { ...noSequencer, revertInProgress: true } },
      "commitBox.commitButton",
    ],
  ] as const)("%j reads %s", (state, key) => {
    expect(primaryLabelKey(state)).toBe(key);
  });

  it("names the workflow by precedence", () => {
    expect(commitWorkflow(true, { ...noSequencer, mergeInProgress: true })).toBe("Amend");
    expect(commitWorkflow(false, { ...noSequencer, rebaseInProgress: true, revertInProgress: true })).toBe("Rebase");
    expect(commitWorkflow(false, noSequencer)).toBe("Normal");
  });
});

describe("the box height", () => {
  it.each([
    [0.9 * 500, 500, 380],
    [0.9 * 300, 300, 214],
    [100, 800, 214],
    [300.4, 800, 300],
    [300, Number.NaN, 214],
    [300, 0, 214],
  ])("wish %d in a parent of %d gives %d", (wish, parent, height) => {
    expect(clampBoxHeight(wish, parent)).toBe(height);
  });
});
