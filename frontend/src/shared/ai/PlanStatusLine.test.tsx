import { act } from "react";
import { afterEach, describe, expect, it } from "vitest";
import type { AiConfigurationView } from "../backend/ai-types";
import { renderForTest, settle } from "../../pages/main/changes/render-for-test";
import { installAnsweringBackend } from "../../shell/fake-backend";
import { PlanStatusLine } from "./PlanStatusLine";

const onPlan = {
  enabled: true,
  provider: "ChatGpt",
  chatGptAccount: { id: "a", label: "", email: null, signedIn: true, planEnabled: true, planNoticeAcknowledged: true },
} as AiConfigurationView;

afterEach(() => {
  delete (window as { webkit?: unknown }).webkit;
});

const broadcast = (event: string) =>
  act(async () => window.__PELMOR_IPC__.event({ event, payload: null, target: null }));

describe("the plan status line", () => {
  it("follows the configuration, and reports a usage page that could not be opened", async () => {
    let view: AiConfigurationView | null = onPlan;
    let opens = 0;
    installAnsweringBackend((cmd) => {
      if (cmd === "get_ai_configuration") {
        if (!view) throw { code: "unknown" };
        return view;
      }
      if (cmd === "plugin:opener|open_url") {
        opens += 1;
        throw "Not allowed";
      }
      return null;
    });
    const { container } = await renderForTest(<PlanStatusLine className="commit-box__plan" />);
    await settle();
    const line = container.querySelector(".ai-plan-status.commit-box__plan");
    expect(line?.textContent).toBe("Using ChatGPT planManage usage");

    await act(async () => container.querySelector<HTMLButtonElement>(".ai-manage-usage__button")?.click());
    await settle();
    expect(opens).toBe(1);
    expect(container.querySelector('.ai-manage-usage__error[role="alert"]')?.textContent).toBe(
      "Could not open ChatGPT usage settings. Open https://chatgpt.com/codex/settings/usage in your browser.",
    );

    view = { ...onPlan, enabled: false };
    await broadcast("instance-settings-updated");
    await settle();
    expect(container.querySelector(".ai-plan-status")).toBeNull();

    view = onPlan;
    await broadcast("ai-configuration-updated");
    await settle();
    expect(container.querySelector(".ai-plan-status")).not.toBeNull();

    view = null;
    await broadcast("ai-configuration-updated");
    await settle();
    expect(container.querySelector(".ai-plan-status")).toBeNull();
  });
});
