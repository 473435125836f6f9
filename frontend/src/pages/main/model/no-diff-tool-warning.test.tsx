import { act } from "react";
import { createRoot } from "react-dom/client";
import { expect, it } from "vitest";
import "../../../shared/i18n";
import { installFakeBackend } from "../../../shell/fake-backend";
import { useWorkspace, type WorkspaceController } from "./use-workspace";

declare global {
  var IS_REACT_ACT_ENVIRONMENT: boolean;
}

let controller!: WorkspaceController;
function Probe({ repoPath }: { repoPath: string }) {
  controller = useWorkspace({ repoPath, lastFetchAttempt: undefined, showToast: () => {} });
  return null;
}

const settle = async () => {
  for (let i = 0; i < 5; i += 1) await act(async () => new Promise((resolve) => setTimeout(resolve, 0)));
};

// This file has the page's module to itself: the warning's "shown" mark lives as long as the page.
it("warns about a missing diff tool once per page load, and remembers a don't-show-again", async () => {
  globalThis.IS_REACT_ACT_ENVIRONMENT = true;
  Object.assign(window, { __PELMOR_WINDOW__: { label: "main" } });
  localStorage.clear();
  const tools: Record<string, string | null> = { "/work/with-tool": "meld", "/work/first": null, "/work/second": null };
  const backend = installFakeBackend();
  backend.postMessage.mockImplementation((message) => {
    const command = { ...message, payload: JSON.parse(message.payload) as Record<string, unknown> };
    queueMicrotask(() => {
      if (command.cmd !== "get_repo_diff_tool")
        return backend.fail(command, `Command ${command.cmd} is not available yet`);
      backend.reply(command, tools[(command.payload.request as { repoPath: string }).repoPath]);
    });
  });
  document.body.innerHTML = '<div id="root"></div>';
  const root = createRoot(document.getElementById("root")!);

  const open = async (repoPath: string) => {
    await act(async () => root.render(<Probe key={repoPath} repoPath={repoPath} />));
    await settle();
  };

  await open("/work/with-tool");
  expect(controller.diffTool).toBe("meld");
  expect(controller.noDiffToolWarning).toBe(false);

  await open("/work/first");
  expect(controller.diffTool).toBeNull();
  expect(controller.noDiffToolWarning).toBe(true);
  act(() => controller.closeNoDiffToolWarning(true));
  expect(controller.noDiffToolWarning).toBe(false);
  expect(localStorage.getItem("pelmor.hideNoDiffToolWarning")).toBe("1");

  localStorage.clear();
  await open("/work/second");
  expect(controller.noDiffToolWarning).toBe(false);
  await act(async () => root.unmount());
});
