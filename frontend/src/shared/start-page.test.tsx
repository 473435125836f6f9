import { act } from "react";
import { beforeEach, describe, expect, it } from "vitest";
import { installFakeBackend } from "../shell/fake-backend";
import { showWindowNextTurn, startPage } from "./start-page";

declare global {
  var IS_REACT_ACT_ENVIRONMENT: boolean;
}

describe("startPage with showWindowNextTurn", () => {
  beforeEach(() => {
    globalThis.IS_REACT_ACT_ENVIRONMENT = true;
    document.body.innerHTML = '<div id="root"></div>';
  });

  it("shows the window on the turn after the page has rendered", async () => {
    const backend = installFakeBackend();
    let renderedBeforeShow = false;
    backend.postMessage.mockImplementation((message) => {
      renderedBeforeShow = document.querySelector("#root output") !== null;
      backend.posted.push({ ...message, payload: JSON.parse(message.payload) as Record<string, unknown> });
    });

    await act(async () => startPage(() => <output />, showWindowNextTurn("result-log")));
    expect(backend.posted).toEqual([]);

    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(backend.posted).toMatchObject([{ cmd: "show_window", payload: { label: "result-log" } }]);
    expect(renderedBeforeShow).toBe(true);
  });
});
