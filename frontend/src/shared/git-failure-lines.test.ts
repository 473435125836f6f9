// @vitest-environment node
import { describe, expect, it } from "vitest";
import { gitFailureText } from "./git-failure-lines";

const progress = Array.from({ length: 240 }, (_, i) => `Receiving objects:  ${Math.floor(i / 2.4)}% (${i}/240)`);

describe("a failed git run as the window shows it", () => {
  it.each([
    [
      "a clone that ran out of space: the error after the progress",
      [
        "Cloning into 'big'...",
        "remote: Enumerating objects: 240, done.",
        ...progress,
        "error: unable to write file objects/pack/tmp_pack_x: No space left on device",
        "fatal: write error: No space left on device",
      ].join("\n"),
      "error: unable to write file objects/pack/tmp_pack_x: No space left on device\nfatal: write error: No space left on device",
    ],
    [
      "a failed fetch: the summary and git's fatal line, not the command",
      "The remote could not be reached.\nGit command failed: git fetch --all\nfatal: unable to access 'https://example.invalid/r.git/': Could not resolve host: example.invalid",
      "The remote could not be reached.\nfatal: unable to access 'https://example.invalid/r.git/': Could not resolve host: example.invalid",
    ],
    [
      "a pull refused with hints: the hints are left to the log",
      "The pull needs a decision.\nGit command failed: git pull\nFrom /tmp/remote\n * branch main -> FETCH_HEAD\nhint: You have divergent branches and need to specify how to reconcile them.\nhint: git config pull.rebase false\nfatal: Need to specify how to reconcile divergent branches.",
      "The pull needs a decision.\nfatal: Need to specify how to reconcile divergent branches.",
    ],
    [
      "a push whose remote says why: remote error lines count",
      "Push failed.\nGit command failed: git push\nremote: error: GH006: Protected branch update failed\nTo /tmp/remote\n ! [remote rejected] main -> main (protected)\nerror: failed to push some refs to '/tmp/remote'",
      "Push failed.\nremote: error: GH006: Protected branch update failed\nerror: failed to push some refs to '/tmp/remote'",
    ],
    [
      "output without an error line: its last lines that are not progress",
      `Fetch failed.\nGit command failed: git fetch\n${progress.join("\n")}\none\ntwo\nthree\nfour\nfive\nsix`,
      "Fetch failed.\ntwo\nthree\nfour\nfive\nsix",
    ],
    [
      "progress drawn with carriage returns",
      "Cloning into 'x'...\rReceiving objects:  10% (1/10)\rReceiving objects: 100% (10/10), done.\nfatal: early EOF",
      "fatal: early EOF",
    ],
  ])("%s", (_, text, shown) => {
    expect(gitFailureText(text)).toBe(shown);
  });

  it.each([
    ["a text of the window's own", "Repository path does not exist: /gone"],
    ["a code the window reads", "PELMOR_MERGE_HOOK_ROLLBACK_FAILED"],
    ["a failed run that said nothing", "The operation failed.\nGit command failed: git push"],
    ["an empty text", ""],
  ])("leaves %s as it is", (_, text) => {
    expect(gitFailureText(text)).toBe(text);
  });
});
