import { describe, expect, it, vi } from "vitest";
import { installAnsweringBackend } from "../../../shell/fake-backend";
import type { RepoStatus } from "../../../shared/backend/types";
import { byText, click, renderForTest, settle } from "./render-for-test";
import { StaleLockBanner } from "./StaleLockBanner";

const lock = "/work/repo/.git/index.lock";

/** A back end with a stale lock until it is removed; the dialog answers with `answer`. */
function backend(answer: string | null) {
  let present = true;
  return installAnsweringBackend((cmd) => {
    switch (cmd) {
      case "find_stale_index_lock":
        return present ? lock : null;
      case "remove_stale_index_lock":
        present = false;
        return null;
      case "plugin:dialog|message":
        return answer;
      default:
        return null;
    }
  });
}

describe("the banner of Git's stale lock file", () => {
  it("names the lock and removes it only once the user agrees, then reads the repository again", async () => {
    for (const [answer, removed] of [
      ["Cancel", false],
      [null, false],
      ["Remove Lock File", true],
    ] as const) {
      const fake = backend(answer);
      const refresh = vi.fn(async () => {});
      const view = await renderForTest(
        <StaleLockBanner repoPath="/work/repo" status={{} as RepoStatus} refresh={refresh} />,
      );
      await settle();
      expect(view.container.textContent).toContain(`Git left a lock file behind: ${lock}.`);
      await click(byText(view.container, "button", "Remove Lock File…"));
      await settle(10);
      const asked = fake.calls.find((call) => call.cmd === "plugin:dialog|message")?.payload;
      expect(asked).toMatchObject({
        title: "Remove Git's lock file",
        kind: "warning",
        buttons: { OkCancelCustom: ["Remove Lock File", "Cancel"] },
      });
      expect(fake.names().includes("remove_stale_index_lock")).toBe(removed);
      expect(refresh).toHaveBeenCalledTimes(removed ? 1 : 0);
      expect(view.container.textContent?.includes("Git left a lock file behind")).toBe(!removed);
      await view.unmount();
    }
  });

  it("shows nothing when no lock is left, and looks again with each status", async () => {
    const fake = installAnsweringBackend(() => null);
    const view = await renderForTest(<StaleLockBanner repoPath="/work/repo" status={null} refresh={async () => {}} />);
    await settle();
    expect(view.container.textContent).toBe("");
    await view.rerender(<StaleLockBanner repoPath="/work/repo" status={{} as RepoStatus} refresh={async () => {}} />);
    await settle();
    expect(fake.names().filter((name) => name === "find_stale_index_lock")).toHaveLength(2);
  });
});
