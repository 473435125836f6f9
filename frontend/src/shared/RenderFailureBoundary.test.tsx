import { act } from "react";
import { createRoot } from "react-dom/client";
import { describe, expect, it, vi } from "vitest";
import { RenderFailureBoundary } from "./RenderFailureBoundary";

declare global {
  var IS_REACT_ACT_ENVIRONMENT: boolean;
}

function Broken(): never {
  throw new Error("no rows");
}

describe("RenderFailureBoundary", () => {
  it("shows the preamble, a blank line and the message, and reports the failure with its component stack", () => {
    globalThis.IS_REACT_ACT_ENVIRONMENT = true;
    vi.spyOn(console, "error").mockImplementation(() => {});
    const container = document.createElement("div");
    const root = createRoot(container);
    const reported = vi.fn();
    act(() =>
      root.render(
        <RenderFailureBoundary preamble="It failed." onRenderFailure={reported}>
          <Broken />
        </RenderFailureBoundary>,
      ),
    );
    expect(container.querySelector(".render-failure")?.textContent).toBe("It failed.\n\nno rows");
    expect(reported).toHaveBeenCalledTimes(1);
    const [error, componentStack] = reported.mock.calls[0] as [Error, string];
    expect(error.message).toBe("no rows");
    expect(componentStack).toContain("Broken");
    act(() => root.unmount());
  });

  it("keeps a failed region to itself, and draws it afresh once its data is read again", async () => {
    globalThis.IS_REACT_ACT_ENVIRONMENT = true;
    vi.spyOn(console, "error").mockImplementation(() => {});
    let failing = true;
    const mounts: string[] = [];
    function Rows() {
      mounts.push("rows");
      if (failing) throw new RangeError("date value is not finite");
      return <p className="rows">rows</p>;
    }
    let readAgain: () => void = () => {};
    const onReload = vi.fn(
      () =>
        new Promise<void>((resolve) => {
          readAgain = () => {
            failing = false;
            resolve();
          };
        }),
    );
    const region = { title: "The Log could not be drawn.", reloadLabel: "Reload", onReload };
    const container = document.createElement("div");
    const root = createRoot(container);
    act(() =>
      root.render(
        <>
          <RenderFailureBoundary region={region}>
            <Rows />
          </RenderFailureBoundary>
          <RenderFailureBoundary region={{ ...region, title: "The sidebar could not be drawn." }}>
            <p className="sidebar">sidebar</p>
          </RenderFailureBoundary>
        </>,
      ),
    );
    const failure = container.querySelector('[role="alert"]');
    expect(failure?.querySelector(".render-failure__title")?.textContent).toBe("The Log could not be drawn.");
    expect(failure?.querySelector(".render-failure__message")?.textContent).toBe("date value is not finite");
    expect(container.querySelector(".sidebar")?.textContent).toBe("sidebar");
    expect(container.querySelector(".rows")).toBeNull();

    const mountsBefore = mounts.length;
    const reload = failure?.querySelector("button") as HTMLButtonElement;
    act(() => reload.click());
    expect(onReload).toHaveBeenCalledTimes(1);
    // Until the data is in, the region is not drawn again with what it failed on.
    expect(mounts.length).toBe(mountsBefore);
    expect(reload.disabled).toBe(true);
    await act(async () => readAgain());
    expect(mounts.length).toBeGreaterThan(mountsBefore);
    expect(container.querySelector('[role="alert"]')).toBeNull();
    expect(container.querySelector(".rows")?.textContent).toBe("rows");
    act(() => root.unmount());
  });

  it.each([
    ["an error without a message", new TypeError(""), "TypeError"],
    ["a thrown text", "bad reply", "bad reply"],
    ["a thrown record", { code: 7 }, "[object Object]"],
  ])("names %s", (_, thrown, shown) => {
    globalThis.IS_REACT_ACT_ENVIRONMENT = true;
    vi.spyOn(console, "error").mockImplementation(() => {});
    function Throws(): never {
      throw thrown;
    }
    const container = document.createElement("div");
    const root = createRoot(container);
    act(() =>
      root.render(
        <RenderFailureBoundary region={{ title: "Failed.", reloadLabel: "Reload" }}>
          <Throws />
        </RenderFailureBoundary>,
      ),
    );
    expect(container.querySelector(".render-failure__message")?.textContent).toBe(shown);
    act(() => root.unmount());
  });
});
