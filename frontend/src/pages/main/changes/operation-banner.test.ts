// @vitest-environment node
import { describe, expect, it } from "vitest";
import type { RepoStatus } from "../../../shared/backend/types";
import { changesBadgeCount } from "./CentreTabs";
import { bannerStage, operationBannerText } from "./operation-banner";

describe("operation banners", () => {
  it.each([
    [0, 0],
    [499, 0],
    [500, 1],
    [2_499, 1],
    [2_500, 2],
    [-1_000, 0],
  ])("%i ms after the start shows stage %i", (elapsed, stage) => {
    expect(bannerStage(10_000, 10_000 + elapsed)).toBe(stage);
  });

  it("puts staging above the list, commits above the commit box, and nothing for submodules", () => {
    expect(operationBannerText("unstageAll")?.placement).toBe("list");
    expect(operationBannerText("commitAndPush")?.placement).toBe("commit");
    expect(operationBannerText("submodule")).toBeNull();
  });

  it("counts staged, unstaged, untracked and conflicted entries on the Changes tab", () => {
    const status = {
      stagedFiles: [{}],
      changedFiles: [{}, {}],
      unversionedFiles: ["a", "b", "c"],
      conflictedFiles: [{}, {}, {}, {}],
    } as unknown as RepoStatus;
    expect(changesBadgeCount(status)).toBe(10);
    expect(changesBadgeCount(null)).toBe(0);
  });
});
