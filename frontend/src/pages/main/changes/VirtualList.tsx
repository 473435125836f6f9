import { useEffect, useLayoutEffect, useRef, useState, type ReactNode } from "react";

export interface VisibleRange {
  start: number;
  end: number;
}

export interface VirtualListProps<T> {
  items: readonly T[];
  itemKey(item: T): string;
  renderItem(item: T, index: number): ReactNode;
  rowHeight: number;
  className?: string;
  /** Extra classes of an item's row element. */
  rowClassName?(item: T): string;
  /** Rows drawn beyond each edge of the viewport, so a short scroll shows no gap. */
  overscan?: number;
  onRangeChange?(range: VisibleRange): void;
}

// Before the first measurement (and where layout is unavailable) a window-sized viewport is assumed.
const ASSUMED_HEIGHT = 720;

/** A list of fixed-height rows that puts only the rows in view (and a few around them) in the DOM. */
export function VirtualList<T>(props: VirtualListProps<T>) {
  const { items, rowHeight, overscan = 8, onRangeChange } = props;
  const container = useRef<HTMLDivElement>(null);
  const [scrollTop, setScrollTop] = useState(0);
  const [height, setHeight] = useState(0);

  useLayoutEffect(() => {
    const element = container.current;
    if (!element) return;
    const measure = () => setHeight(element.clientHeight);
    measure();
    if (typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(measure);
    observer.observe(element);
    return () => observer.disconnect();
  }, []);

  const viewport = height > 0 ? height : ASSUMED_HEIGHT;
  const first = Math.max(0, Math.floor(scrollTop / rowHeight));
  const last = Math.min(items.length, Math.ceil((scrollTop + viewport) / rowHeight));
  const start = Math.max(0, first - overscan);
  const end = Math.min(items.length, last + overscan);

  useEffect(() => {
    onRangeChange?.({ start: first, end: last });
  }, [first, last, onRangeChange]);

  const rows: ReactNode[] = [];
  for (let index = start; index < end; index += 1) {
    const item = items[index];
    rows.push(
      <div key={props.itemKey(item)} className={props.rowClassName ? `virtual-list__row ${props.rowClassName(item)}`.trim() : "virtual-list__row"} style={{ position: "absolute", top: index * rowHeight, left: 0, right: 0, height: rowHeight }}>
        {props.renderItem(item, index)}
      </div>,
    );
  }
  return (
    <div
      ref={container}
      className={props.className}
      style={{ overflowY: "auto", position: "relative" }}
      onScroll={(event) => setScrollTop(event.currentTarget.scrollTop)}
    >
      <div style={{ height: items.length * rowHeight, position: "relative" }}>{rows}</div>
    </div>
  );
}
