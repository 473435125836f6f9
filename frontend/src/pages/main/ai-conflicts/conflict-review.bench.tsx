import { act } from "react";
import { bench, describe } from "vitest";
import { renderForTest, settle } from "../changes/render-for-test";
import { AiConflictReviewDialog } from "./AiConflictReviewDialog";
import type { AiConflictReviewItem } from "./conflict-controller";
import { proposal } from "./test-backend";

// Text of about `bytes` bytes in lines of 80 characters.
const side = (bytes: number, word: string) =>
  Array.from({ length: Math.ceil(bytes / 81) }, (_, line) => `${word} ${line} `.padEnd(80, "x")).join("\n");

// One file with three regions whose sides are each about `bytes` long.
function review(bytes: number): AiConflictReviewItem[] {
  const item = proposal("src/large.txt", 3);
  item.regions = item.regions.map((region, index) => ({
    ...region,
    original: side(bytes, `original${index}`),
    ours: side(bytes, `ours${index}`),
    theirs: side(bytes, `theirs${index}`),
    ancestor: side(bytes, `base${index}`),
    proposed: side(bytes, `proposed${index}`),
    explanation: side(Math.min(bytes, 2_000), `why${index}`),
  }));
  return [{ status: "ready", filePath: item.filePath, proposal: item }];
}

const none = async () => undefined;

// Opens the review until it can be used, then moves to the second region.
async function openAndSwitch(items: AiConflictReviewItem[]) {
  const view = await renderForTest(
    <AiConflictReviewDialog
      items={items}
      operation={null}
      onApply={async () => ({ filePath: "src/large.txt", resolvedRegions: 0, markedResolved: false })}
      onRegenerate={none}
      onRetry={none}
      onUndo={none}
      onUndoBatch={none}
      onClose={() => {}}
    />,
  );
  await settle(1);
  const tab = document.getElementById("ai-conflict-region-tab-0-1");
  await act(async () => tab?.click());
  // Only the active region is drawn: the other regions' text never reaches the document.
  if (document.querySelectorAll("[role=tabpanel]").length !== 1) throw new Error("more than one region panel");
  await view.unmount();
}

const small = review(200);
const large = review(200_000);

describe("the AI conflict review", () => {
  bench("opens with small sides and switches region", () => openAndSwitch(small), { iterations: 10 });
  bench("opens with 200 KB sides and switches region", () => openAndSwitch(large), { iterations: 10 });
});
