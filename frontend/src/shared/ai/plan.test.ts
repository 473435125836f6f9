import { afterEach, describe, expect, it } from "vitest";
import type { AiConfigurationView, ChatGptAccountView } from "../backend/ai-types";
import { installAnsweringBackend } from "../../shell/fake-backend";
import { planInformation, showPlanNotice } from "./plan";

const account = (overrides: Partial<ChatGptAccountView> = {}): ChatGptAccountView => ({
  id: "acct-1",
  label: "Work",
  email: null,
  signedIn: true,
  planEnabled: true,
  planNoticeAcknowledged: false,
  ...overrides,
});

const view = (overrides: Partial<AiConfigurationView> = {}) =>
  ({ enabled: true, provider: "ChatGpt", chatGptAccount: account(), ...overrides }) as AiConfigurationView;

afterEach(() => {
  delete (window as { webkit?: unknown }).webkit;
});

describe("plan information", () => {
  it("has the label only while an enabled, signed-in account uses its plan", () => {
    expect(planInformation(view())?.label).toBe("Using ChatGPT plan");
    expect(planInformation(view({ enabled: false }))?.label).toBeNull();
    expect(planInformation(view({ chatGptAccount: account({ signedIn: false }) }))?.label).toBeNull();
    expect(planInformation(view({ chatGptAccount: account({ planEnabled: false }) }))?.label).toBeNull();
    expect(planInformation(view({ provider: "OpenAiCompatible" }))).toBeNull();
    expect(planInformation(view({ chatGptAccount: null }))).toMatchObject({ accountId: null, label: null });
  });

  it("has the notice until the account acknowledged it", () => {
    expect(planInformation(view())?.notice?.title).toBe("You’re using your ChatGPT plan");
    expect(planInformation(view({ chatGptAccount: account({ planNoticeAcknowledged: true }) }))?.notice).toBeNull();
  });
});

describe("the plan notice", () => {
  it("is shown with Got it and then acknowledged for the account", async () => {
    const backend = installAnsweringBackend((cmd) => (cmd === "plugin:dialog|message" ? "Got it" : null));
    await showPlanNotice(view());
    expect(backend.names()).toEqual(["plugin:dialog|message", "acknowledge_chatgpt_plan"]);
    expect(backend.calls[0]?.payload).toMatchObject({
      title: "You’re using your ChatGPT plan",
      message:
        "Eligible AI requests in Pelmor use your ChatGPT plan or credits. You can manage usage and limits in ChatGPT settings.",
      kind: "info",
      buttons: { OkCustom: "Got it" },
    });
    expect(backend.calls[1]?.payload).toEqual({ accountId: "acct-1" });
  });

  it("is not shown once acknowledged, nor for another provider", async () => {
    const backend = installAnsweringBackend(() => null);
    await showPlanNotice(view({ chatGptAccount: account({ planNoticeAcknowledged: true }) }));
    await showPlanNotice(view({ provider: "Claude" }));
    expect(backend.calls).toEqual([]);
  });

  it("lets the run go on when the acknowledgement fails", async () => {
    installAnsweringBackend((cmd) => {
      if (cmd === "acknowledge_chatgpt_plan") throw { code: "chatGptStorageFailed" };
      return "Got it";
    });
    await expect(showPlanNotice(view())).resolves.toBeUndefined();
  });
});
