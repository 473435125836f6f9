// @vitest-environment node
import { describe, expect, it } from "vitest";
import i18n from "../../../shared/i18n";
import type { InterpretedGitError } from "../../../shared/backend/types";
import { adviceToastMessage, gitAdvice } from "./git-advice";

const t = i18n.getFixedT("en");
const interpreted = (change: Partial<InterpretedGitError>): InterpretedGitError => ({
  category: "network",
  summary: "The remote could not be reached.",
  suggestedActions: [],
  confidence: 1,
  backend: "git-cli",
  rawMessage: "fatal: unable to access",
  operation: "push",
  ...change,
});

describe("git advice", () => {
  it.each([
    [[], "The remote could not be reached."],
    [["retry"], "The remote could not be reached. Try: retry."],
    [
      ["check-network", "no-such-action", "unlock-index", "fetch", "review"],
      "The remote could not be reached. Try: check the network connection, no-such-action, clear the stale index lock.",
    ],
  ])("words the actions %j", (actions, text) => {
    expect(adviceToastMessage(interpreted({ suggestedActions: actions }), t)).toBe(text);
  });

  it("uses the catalogue's summary for a category it knows", () => {
    expect(adviceToastMessage(interpreted({ category: "unmerged-branch-delete", summary: "raw" }), t)).toMatch(
      /^Branch is not fully merged locally\./,
    );
  });

  it("logs the interpreted summary and raw text, else the output, else the message", () => {
    expect(gitAdvice({ message: "m", output: " out ", interpretedError: interpreted({}) }, t)).toMatchObject({
      logMessage: "The remote could not be reached.",
      logDetails: "fatal: unable to access",
    });
    expect(gitAdvice({ message: "m", output: " out " }, t)).toMatchObject({
      toastMessage: "m",
      logMessage: "out",
      logDetails: "out",
    });
    expect(gitAdvice({ message: "m", output: "  " }, t)).toMatchObject({ logMessage: "m", logDetails: null });
  });

  it.each([
    ["non-fast-forward", true],
    ["no-upstream", true],
    ["upstream-missing", true],
    ["auth", false],
  ])("a %s rejection opens the dialog: %s", (kind, dialog) => {
    const rejection = {
      repoPath: "/r",
      kind: kind as "non-fast-forward",
      message: "",
      currentBranch: null,
      upstreamBranch: null,
      suggestedNextActions: [],
    };
    expect(gitAdvice({ message: "m", output: null, rejection }, t).dialogRejection !== null).toBe(dialog);
  });
});
