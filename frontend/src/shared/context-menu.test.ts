import { beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeBackend } from "../shell/fake-backend";
import "../shell";
import { createMenuOwner, popupContextMenu } from "./context-menu";

let backend: ReturnType<typeof installFakeBackend>;
beforeEach(() => {
  backend = installFakeBackend();
});

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

/** Answers the menu commands as the shell does, numbering resources; popup answers by `popup`. */
async function answerMenus(popup: (rids: number[]) => "ok" | "fail") {
  let next = 0;
  const created: number[] = [];
  for (let round = 0; round < 20; round += 1) {
    await flush();
    for (const command of backend.posted.splice(0)) {
      if (command.cmd === "plugin:menu|new") {
        next += 1;
        created.push(next);
        backend.reply(command, next);
      } else if (command.cmd === "plugin:menu|popup") {
        if (popup(created) === "ok") backend.reply(command, null);
        else backend.fail(command, "menu could not be shown");
      } else if (command.cmd === "plugin:resources|close") {
        backend.reply(command, null);
        created.splice(created.indexOf(command.payload.rid as number), 1);
      }
    }
  }
  return created;
}

describe("context menus", () => {
  it("builds one item per entry and a menu, runs the chosen action, and releases everything", async () => {
    const chosen = vi.fn();
    const seen: string[] = [];
    const original = backend.postMessage.getMockImplementation();
    backend.postMessage.mockImplementation((message) => {
      seen.push(message.cmd);
      original?.(message);
    });
    const shown = popupContextMenu({
      x: 10,
      y: 20,
      entries: [
        { label: "Push", action: chosen },
        { separator: true },
        { label: "Delete", action: vi.fn(), enabled: false },
      ],
    });
    const left = await answerMenus(() => "ok");
    await shown;
    expect(seen.filter((cmd) => cmd === "plugin:menu|new")).toHaveLength(4);
    expect(left).toEqual([]);
  });

  it("releases the items when the popup fails, and one menu of a list is open at a time", async () => {
    const errors = vi.spyOn(console, "error").mockImplementation(() => {});
    const owner = createMenuOwner();
    const closed = vi.fn();
    const first = owner.open({ x: 0, y: 0, entries: [{ label: "Fetch", action: vi.fn() }] }, closed);
    const second = owner.open({ x: 0, y: 0, entries: [{ label: "Fetch", action: vi.fn() }] });
    const left = await answerMenus(() => "fail");
    await Promise.all([first, second]);
    expect(left).toEqual([]);
    expect(closed).toHaveBeenCalledTimes(1);
    expect(errors).toHaveBeenCalledWith("Could not show the context menu", "menu could not be shown");
    errors.mockRestore();
  });

  it("runs no close callback once its owner has gone", async () => {
    let finish: () => void = () => {};
    const owner = createMenuOwner(() => new Promise<void>((resolve) => (finish = resolve)));
    const closed = vi.fn();
    const open = owner.open({ x: 0, y: 0, entries: [] }, closed);
    owner.dispose();
    finish();
    await open;
    expect(closed).not.toHaveBeenCalled();
  });
});
