import { useCallback, useEffect, useRef, useState } from "react";
import { formatRatio, readRatio, storageKeys } from "../../../shared/stored-preferences";
import { readStorage, writeStorage } from "../../../shared/storage";
import { setPanelLayout } from "../../../shared/backend";
import {
  DEFAULT_LEFT_WIDTH,
  DEFAULT_RIGHT_WIDTH,
  layoutAfterResize,
  layoutFromSettings,
  ratioOf,
  widthsWhileDragging,
  type PaneRatios,
  type PaneWidths,
} from "./pane-layout";

export type DraggedPane = "left" | "right" | null;

function storeRatios(ratios: PaneRatios): void {
  if (ratios.left !== null) writeStorage(storageKeys.leftPaneRatio, formatRatio(ratios.left));
  if (ratios.right !== null) writeStorage(storageKeys.rightPaneRatio, formatRatio(ratios.right));
}

const storedRatios = (): PaneRatios => ({
  left: readRatio(storageKeys.leftPaneRatio),
  right: readRatio(storageKeys.rightPaneRatio),
});

/** The side panes' widths, the sidebar's collapsed state and the splitter drag. */
export function usePaneLayout() {
  const [widths, setWidths] = useState<PaneWidths>({ left: DEFAULT_LEFT_WIDTH, right: DEFAULT_RIGHT_WIDTH });
  const [collapsed, setCollapsedState] = useState(() => readStorage(storageKeys.leftPaneCollapsed) === "true");
  const [dragging, setDragging] = useState<DraggedPane>(null);
  const [body, setBody] = useState<HTMLElement | null>(null);
  const [bodyWidth, setBodyWidth] = useState(0);
  // The settings' widths still to be laid out; they wait until the body has been measured.
  const [requested, setRequested] = useState<PaneWidths | null>(null);
  const widthsRef = useRef(widths);
  widthsRef.current = widths;
  const ratios = useRef<PaneRatios>(storedRatios());

  const setIfChanged = (next: PaneWidths) => {
    const current = widthsRef.current;
    if (current.left === next.left && current.right === next.right) return;
    widthsRef.current = next;
    setWidths(next);
  };

  /** Lays the panes out for the settings' widths (at start and when the settings change). */
  const applyWidths = useCallback((settingsLeft: number, settingsRight: number) => {
    setRequested({ left: settingsLeft, right: settingsRight });
  }, []);

  useEffect(() => {
    if (!body) return;
    const measure = () => setBodyWidth(body.getBoundingClientRect().width);
    measure();
    const observer = typeof ResizeObserver === "function" ? new ResizeObserver(measure) : null;
    observer?.observe(body);
    window.addEventListener("resize", measure);
    return () => {
      observer?.disconnect();
      window.removeEventListener("resize", measure);
    };
  }, [body]);

  useEffect(() => {
    if (requested) {
      const layout = layoutFromSettings(bodyWidth, storedRatios(), requested.left, requested.right);
      setIfChanged(layout.widths);
      if (bodyWidth <= 0) return;
      ratios.current = layout.ratios;
      storeRatios(layout.ratios);
      setRequested(null);
      return;
    }
    if (bodyWidth <= 0) return;
    const layout = layoutAfterResize(bodyWidth, ratios.current, widthsRef.current);
    ratios.current = layout.ratios;
    setIfChanged(layout.widths);
  }, [bodyWidth, requested]);

  const setCollapsed = useCallback((value: boolean) => {
    setCollapsedState(value);
    writeStorage(storageKeys.leftPaneCollapsed, value ? "true" : "false");
  }, []);

  useEffect(() => {
    if (!dragging || !body) return;
    const style = document.body.style;
    style.setProperty("cursor", "col-resize");
    style.setProperty("user-select", "none");
    const onMove = (event: MouseEvent) => {
      const box = body.getBoundingClientRect();
      setIfChanged(
        widthsWhileDragging(
          dragging,
          event.clientX,
          { left: box.left, right: box.right, width: box.width },
          widthsRef.current,
          collapsed,
        ),
      );
    };
    const onUp = () => {
      setDragging(null);
      const { left, right } = widthsRef.current;
      setPanelLayout(Math.round(left), Math.round(right)).catch(() => {});
      const width = body.getBoundingClientRect().width;
      ratios.current = { left: ratioOf(left, width), right: ratioOf(right, width) };
      storeRatios(ratios.current);
    };
    window.addEventListener("mousemove", onMove);
    window.addEventListener("mouseup", onUp);
    return () => {
      style.removeProperty("cursor");
      style.removeProperty("user-select");
      window.removeEventListener("mousemove", onMove);
      window.removeEventListener("mouseup", onUp);
    };
  }, [dragging, body, collapsed]);

  return { widths, collapsed, setCollapsed, dragging, setDragging, bodyRef: setBody, applyWidths };
}
