import { afterEach, describe, expect, it } from "vitest";
import type { AiContextPreview } from "../backend/ai-types";
import { installAnsweringBackend } from "../../shell/fake-backend";
import { confirmOutboundContext, previewNeedsQuestion, previewQuestionText, sizeLine } from "./context-preview";

const preview = (overrides: Partial<AiContextPreview> = {}): AiContextPreview => ({
  provider: "OpenAI-compatible",
  destinationAuthority: "127.0.0.1:4100",
  task: "commitMessage",
  files: ["src/a.ts"],
  excludedFiles: [],
  contextSizeKib: 3,
  contextLimitKib: 24,
  includesCommitHistory: false,
  ...overrides,
});

afterEach(() => {
  delete (window as { webkit?: unknown }).webkit;
});

describe("the outbound context question", () => {
  it("lists destination, files, size and the consent for a new destination", () => {
    expect(previewQuestionText(preview({ files: ["a", "b"] }), true).split("\n")).toEqual([
      "OpenAI-compatible via 127.0.0.1:4100",
      "2 files included",
      "3 KiB of the 24 KiB context limit",
      "",
      "Allow Pelmor to send this previewed context to 127.0.0.1:4100. Credentials and authentication headers are never included in the preview.",
    ]);
  });

  it("names each excluded path with the scope note, and asks even without consent", () => {
    const excluded = preview({ excludedFiles: [".env", "secrets/key.pem"] });
    expect(previewNeedsQuestion(excluded, false)).toBe(true);
    expect(previewNeedsQuestion(preview(), false)).toBe(false);
    expect(previewQuestionText(excluded, false).split("\n")).toEqual([
      "OpenAI-compatible via 127.0.0.1:4100",
      "1 file included",
      "3 KiB of the 24 KiB context limit",
      "",
      "2 files excluded by the AI privacy policy",
      ".env",
      "secrets/key.pem",
      "Generated text covers only the included files. Review it against the full changes before using it.",
      "",
    ]);
  });

  it("says a commit context above its limit will be summarised; other contexts keep the plain size", () => {
    const large = preview({ contextSizeKib: 40, contextLimitKib: 24 });
    expect(sizeLine(large, true)).toBe(
      "40 KiB of source context. Pelmor will summarise it to fit the 24 KiB per-request limit.",
    );
    expect(sizeLine(large)).toBe("40 KiB of the 24 KiB context limit");
  });

  it.each([
    [true, "Allow this destination", true],
    [false, "Generate", true],
    [true, "Cancel", false],
  ])("consent %s answered %s agrees: %s", async (consentRequired, pressed, agreed) => {
    const backend = installAnsweringBackend(() => pressed);
    const answer = await confirmOutboundContext(preview({ excludedFiles: ["x"] }), consentRequired);
    expect(answer).toBe(agreed);
    expect(backend.calls[0]?.payload).toMatchObject({
      title: "Outbound context preview",
      kind: "warning",
      buttons: { OkCancelCustom: [consentRequired ? "Allow this destination" : "Generate", "Cancel"] },
    });
  });
});
