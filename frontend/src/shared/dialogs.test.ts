import { beforeEach, describe, expect, it } from "vitest";
import { installFakeBackend } from "../shell/fake-backend";
import { confirm, message } from "./dialogs";

let backend: ReturnType<typeof installFakeBackend>;
beforeEach(() => {
  backend = installFakeBackend();
});

async function answer<T>(pending: Promise<T>, pressed: unknown): Promise<T> {
  backend.reply(backend.last(), pressed);
  return pending;
}

describe("confirm", () => {
  it.each<[string, Parameters<typeof confirm>[1], unknown, boolean, unknown]>([
    ["Yes of the standard pair", "Discard", "Yes", true, "YesNo"],
    ["No of the standard pair", "Discard", "No", false, "YesNo"],
    ["a custom OK label", { okLabel: "Discard" }, "Discard", true, { OkCancelCustom: ["Discard", "No"] }],
    ["a custom cancel label", { cancelLabel: "Keep" }, "Keep", false, { OkCancelCustom: ["Yes", "Keep"] }],
    ["a dialog dismissed with Escape", { okLabel: "Drop" }, null, false, { OkCancelCustom: ["Drop", "No"] }],
    ["a closed dialog reported as Cancel", {}, "Cancel", false, "YesNo"],
    ["a dismissal reported as Ok", {}, "Ok", false, "YesNo"],
  ])("%s", async (_name, options, pressed, expected, buttons) => {
    const result = confirm("Really?", options);
    expect(backend.last()).toMatchObject({ cmd: "plugin:dialog|message", payload: { message: "Really?", buttons } });
    await expect(answer(result, pressed)).resolves.toBe(expected);
  });
});

describe("message", () => {
  it("takes a title or options and turns an OK label into a custom button", async () => {
    void message("Done", "Pelmor");
    expect(backend.last().payload).toEqual({ message: "Done", title: "Pelmor", kind: "info", buttons: "Ok" });
    const pressed = message("Failed", { kind: "error", okLabel: "Close" });
    expect(backend.last().payload).toMatchObject({ kind: "error", buttons: { OkCustom: "Close" } });
    await expect(answer(pressed, "Close")).resolves.toBe("Close");
  });
});
