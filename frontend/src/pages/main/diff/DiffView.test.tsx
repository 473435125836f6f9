import { describe, expect, it, vi } from "vitest";
import type { DiffLine, FileDiff } from "../../../shared/backend/types";
import { renderForTest } from "../changes/render-for-test";
import { DiffView, type ViewType } from "./DiffView";

const line = (kind: DiffLine["kind"], content: string, ends: Partial<DiffLine> = {}): DiffLine => ({
  kind,
  content,
  oldLineNo: null,
  newLineNo: null,
  ...ends,
});

// Lines that read the same on both sides and differ only in how they end.
const endsOnly: FileDiff = {
  filePath: "a.txt",
  hunks: [
    {
      header: "@@ -1,2 +1,2 @@",
      lines: [
        line("remove", "x"),
        line("remove", "y"),
        line("add", "x", { carriageReturn: true }),
        line("add", "y", { noNewlineAtEnd: true }),
      ],
    },
  ],
  isBinary: false,
  lineEnding: "mixed",
  detectedFileType: "Text",
};

const codeCells = (container: HTMLElement) =>
  [...container.querySelectorAll(".diff-line__code")].map((cell) => ({
    text: cell.textContent,
    marks: [...cell.querySelectorAll(".diff-line__end-mark")].map(
      (mark) => mark.getAttribute("title") ?? mark.textContent,
    ),
  }));

describe("a diff of line ends", () => {
  it.each<ViewType>(["unified", "split"])(
    "marks the carriage return and the missing newline (%s)",
    async (viewType) => {
      const view = await renderForTest(
        <DiffView
          diff={endsOnly}
          viewType={viewType}
          wrap={false}
          hunkAction={null}
          hunkBusy={false}
          onHunk={vi.fn()}
        />,
      );
      const cells = codeCells(view.container).filter((cell) => cell.marks.length > 0);
      expect(cells.map((cell) => cell.marks)).toEqual([["Ends in a carriage return"], ["No newline at end of file"]]);
      // The removed lines carry no mark: they are told apart from the added ones by it.
      const unmarked = codeCells(view.container).filter((cell) => cell.marks.length === 0 && cell.text !== "");
      expect(unmarked.map((cell) => cell.text?.replace(/^[-+ ]/, ""))).toEqual(["x", "y"]);
    },
  );
});
