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
});
