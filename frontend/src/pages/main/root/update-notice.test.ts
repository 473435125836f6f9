import { beforeEach, describe, expect, it } from "vitest";
import type { UpdateDownloadEvent } from "../../../shared/backend/app-types";
import {
  closedUpdateDialog,
  formatTransferSize,
  isDismissed,
  offerFromPayload,
  progressPercent,
  storeDismissed,
  updateDialogReducer,
  type UpdateDialogAction,
  type UpdateOffer,
} from "./update-notice";

const offer: UpdateOffer = {
  currentVersion: "0.15.1",
  version: "1.0.0",
  date: null,
  body: null,
  source: "selfManaged",
};

const run = (...actions: UpdateDialogAction[]) => actions.reduce(updateDialogReducer, closedUpdateDialog);
const download = (event: UpdateDownloadEvent): UpdateDialogAction => ({ type: "download", event });

describe("byte sizes of the download", () => {
  it.each([
    [0, "0 B"],
    [-5, "0 B"],
    [Number.NaN, "0 B"],
    [500, "500 B"],
    [1023, "1023 B"],
    [1024, "1.0 KB"],
    [1536, "1.5 KB"],
    [10240, "10 KB"],
    [1_048_576, "1.0 MB"],
    [1024 ** 3 * 3.5, "3.5 GB"],
    [1024 ** 4 * 2, "2048 GB"],
  ])("%d reads as %s", (bytes, text) => {
    expect(formatTransferSize(bytes)).toBe(text);
  });
});

describe("the bar's percentage", () => {
  it.each<[number, number | null, number | null]>([
    [0, 1000, 0],
    [333, 1000, 33],
    [335, 1000, 34],
    [1000, 1000, 100],
    [1500, 1000, 100],
    [500, null, null],
    [500, 0, null],
  ])("%d of %s bytes fills %s", (downloaded, length, percent) => {
    expect(progressPercent(downloaded, length)).toBe(percent);
  });
});

describe("the dialog's phases", () => {
  it("counts a known length's chunks, then installs with every byte counted, then succeeds", () => {
    const started = run(
      { type: "show", update: offer },
      { type: "dontShowAgain", checked: true },
      { type: "start" },
      download({ event: "Started", data: { contentLength: 3000 } }),
      download({ event: "Progress", data: { chunkLength: 1000 } }),
      download({ event: "Progress", data: { chunkLength: 500 } }),
    );
    expect(started).toMatchObject({ phase: "downloading", downloadedBytes: 1500, contentLength: 3000 });
    const installing = updateDialogReducer(started, download({ event: "Finished" }));
    expect(installing).toMatchObject({ phase: "installing", downloadedBytes: 3000 });
    expect(updateDialogReducer(installing, { type: "succeeded" })).toMatchObject({
      open: true,
      phase: "success",
      downloadedBytes: 3000,
      dontShowAgain: true,
    });
  });

  it("keeps the counted bytes when no length was announced", () => {
    const state = run(
      { type: "show", update: offer },
      { type: "start" },
      download({ event: "Started", data: {} }),
      download({ event: "Progress", data: { chunkLength: 700 } }),
      download({ event: "Finished" }),
    );
    expect(state).toMatchObject({ phase: "installing", downloadedBytes: 700, contentLength: null });
  });

  it("returns to the prompt on a failure, and a new start clears the error and the counts", () => {
    const failed = run(
      { type: "show", update: offer },
      { type: "start" },
      download({ event: "Started", data: { contentLength: 10 } }),
      download({ event: "Progress", data: { chunkLength: 10 } }),
      { type: "failed", message: "Update failed: broken" },
    );
    expect(failed).toMatchObject({ phase: "prompt", errorMessage: "Update failed: broken", open: true });
    expect(updateDialogReducer(failed, { type: "start" })).toMatchObject({
      phase: "downloading",
      errorMessage: null,
      downloadedBytes: 0,
      contentLength: null,
    });
  });

  it("lets no new offer replace the one being installed, and any other state takes it afresh", () => {
    const other = { ...offer, version: "2.0.0" };
    const downloading = run({ type: "show", update: offer }, { type: "start" });
    expect(updateDialogReducer(downloading, { type: "show", update: other })).toBe(downloading);
    const installing = updateDialogReducer(downloading, download({ event: "Finished" }));
    expect(updateDialogReducer(installing, { type: "show", update: other })).toBe(installing);
    const prompt = run({ type: "show", update: offer }, { type: "dontShowAgain", checked: true });
    expect(updateDialogReducer(prompt, { type: "show", update: other })).toEqual({
      ...closedUpdateDialog,
      open: true,
      update: other,
    });
    expect(run({ type: "show", update: offer }, { type: "close" })).toEqual(closedUpdateDialog);
  });
});

describe("the dismissed version", () => {
  beforeEach(() => localStorage.clear());

  it.each<[string | null, boolean]>([
    [null, false],
    ["self-managed:1.0.0", true],
    ["1.0.0", true],
    ["self-managed:0.9.0", false],
    ["microsoft-store:1.0.0", false],
    ["self-managed:1.0.0 ", false],
  ])("stored %s dismisses 1.0.0: %s", (stored, dismissed) => {
    if (stored !== null) localStorage.setItem("pelmor.dismissedUpdateVersion", stored);
    expect(isDismissed("1.0.0")).toBe(dismissed);
  });

  it("is stored with its source", () => {
    storeDismissed("1.0.0");
    expect(localStorage.getItem("pelmor.dismissedUpdateVersion")).toBe("self-managed:1.0.0");
  });
});

describe("offers from the About window", () => {
  it.each<[string, unknown, UpdateOffer | null]>([
    ["a whole offer", { ...offer, date: 60, body: "notes" }, { ...offer, date: 60, body: "notes" }],
    ["missing fields as null", { version: "1.0.0", source: "selfManaged" }, { ...offer, currentVersion: "" }],
    ["no version", { source: "selfManaged" }, null],
    ["another source", { ...offer, source: "microsoftStore" }, null],
    ["not a record", "1.0.0", null],
    ["null", null, null],
  ])("%s", (_name, payload, expected) => {
    expect(offerFromPayload(payload)).toEqual(expected);
  });
});
