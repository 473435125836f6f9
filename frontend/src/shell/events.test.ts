import { beforeEach, describe, expect, it } from "vitest";
import { createEventRegistry, type ListenTarget, type ShellEvent } from "./event-registry";
import { emit, emitTo, listen, once } from "./index";
import { installFakeBackend } from "./fake-backend";

describe("event dispatch by target", () => {
  const any: ListenTarget = { kind: "Any" };
  const settings: ListenTarget = { kind: "AnyLabel", label: "settings" };

  it.each<[string, ListenTarget, string | null, boolean]>([
    ["Any receives a broadcast", any, null, true],
    ["Any receives an event emitted to a label", any, "main", true],
    ["a label listener receives a broadcast", settings, null, true],
    ["a label listener receives events emitted to its label", settings, "settings", true],
    ["a label listener ignores events emitted to another label", settings, "main", false],
  ])("%s", (_name, target, deliveredTo, received) => {
    const registry = createEventRegistry();
    const seen: unknown[] = [];
    registry.add("settings-changed", (event) => seen.push(event.payload), target);
    registry.dispatch({ event: "settings-changed", payload: 1, target: deliveredTo });
    expect(seen).toEqual(received ? [1] : []);
  });

  it("calls only the listeners of the event, and all of them when one throws", () => {
    const reraised: unknown[] = [];
    const registry = createEventRegistry((error) => reraised.push(error));
    const seen: string[] = [];
    registry.add(
      "a",
      () => {
        throw new Error("first failed");
      },
      { kind: "Any" },
    );
    registry.add("a", () => seen.push("second"), { kind: "Any" });
    registry.add("b", () => seen.push("other event"), { kind: "Any" });

    registry.dispatch({ event: "a", payload: null, target: null });
    expect(seen).toEqual(["second"]);
    expect(reraised).toHaveLength(1);
  });

  it("does not call a listener that an earlier handler removed during the same delivery", () => {
    const registry = createEventRegistry();
    const seen: string[] = [];
    let second = 0;
    registry.add("a", () => registry.remove(second), { kind: "Any" });
    second = registry.add("a", () => seen.push("second"), { kind: "Any" });
    registry.dispatch({ event: "a", payload: null, target: null });
    expect(seen).toEqual([]);
  });
});

describe("listen, once and emit", () => {
  let backend: ReturnType<typeof installFakeBackend>;
  beforeEach(() => {
    backend = installFakeBackend();
  });
  const deliver = (event: string, payload: unknown, target: string | null = null) =>
    window.__PELMOR_IPC__.event({ event, payload, target });

  it("hands the handler the event, its listener id and the payload until unlistened", () => {
    const seen: ShellEvent[] = [];
    const unlisten = listen("repo-changed", (event) => seen.push(event));
    deliver("repo-changed", { path: "/r" });
    unlisten();
    deliver("repo-changed", { path: "/s" });

    expect(seen).toEqual([{ event: "repo-changed", id: expect.any(Number), payload: { path: "/r" } }]);
  });

  it("once fires for the first matching event only, and can be cancelled before it", () => {
    const seen: unknown[] = [];
    once("theme-changed", (event) => seen.push(event.payload), "about");
    deliver("theme-changed", "to main", "main");
    deliver("theme-changed", "first");
    deliver("theme-changed", "second");

    const cancel = once("theme-changed", (event) => seen.push(event.payload));
    cancel();
    deliver("theme-changed", "third");

    expect(seen).toEqual(["first"]);
  });

  it("emit and emitTo ask the back end to deliver", () => {
    void emit("result-log-updated", { count: 2 });
    void emitTo("settings", "theme-changed");
    expect(backend.posted.map(({ cmd, payload }) => ({ cmd, payload }))).toEqual([
      { cmd: "plugin:event|emit", payload: { event: "result-log-updated", payload: { count: 2 } } },
      { cmd: "plugin:event|emit_to", payload: { target: "settings", event: "theme-changed", payload: null } },
    ]);
  });

  it("is reachable from outside the bundle as window.pelmorShell", () => {
    expect(Object.keys(window.pelmorShell).sort()).toEqual(["Channel", "emit", "emitTo", "invoke", "listen", "once"]);
    void window.pelmorShell.invoke("get_settings");
    expect(backend.last().cmd).toBe("get_settings");
  });
});
