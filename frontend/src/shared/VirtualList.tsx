import {
  useEffect,
  useImperativeHandle,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type ReactNode,
  type Ref,
} from "react";

export interface VisibleRange {
  start: number;
  end: number;
}

/** Where a row is brought to: the top or bottom edge of the viewport, or the nearer one when it is out of view. */
export type RowAlignment = "top" | "bottom" | "nearest";

export interface VirtualListHandle {
  /** Scrolls so that the row at `index` is in view; it is drawn at once, not only after the scroll event. */
  scrollToRow(index: number, align: RowAlignment): void;
}

/** The scroll position that brings the row from `top` to `bottom` into a viewport of `height` at `scrollTop`. */
export function scrollTopFor(
  row: { top: number; bottom: number },
  viewport: { scrollTop: number; height: number },
  align: RowAlignment,
): number {
  if (align === "top") return row.top;
  if (align === "bottom") return Math.max(0, row.bottom - viewport.height);
  if (row.top < viewport.scrollTop) return row.top;
  if (row.bottom > viewport.scrollTop + viewport.height) return Math.max(0, row.bottom - viewport.height);
  return viewport.scrollTop;
}

export interface VirtualListProps<T> {
  /** Scrolling to a row by its index, for rows that are not drawn. */
  handle?: Ref<VirtualListHandle>;
  items: readonly T[];
  itemKey(item: T): string;
  renderItem(item: T, index: number): ReactNode;
  /** Every row's height, or each item's own; a function must keep its identity while its heights do. */
  rowHeight: number | ((item: T) => number);
  className?: string;
  /** Extra classes of an item's row element. */
  rowClassName?(item: T): string;
  /** Rows drawn beyond each edge of the viewport, so a short scroll shows no gap. */
  overscan?: number;
  onRangeChange?(range: VisibleRange): void;
  /**
   * The rows put in the DOM, overscan included, told before the browser paints them: what must
   * fit the rows drawn (a column's width) is drawn with them, never a frame behind.
   */
  onDrawnRangeChange?(range: VisibleRange): void;
  /** Where a new list starts: a position saved from an earlier instance of it. */
  initialScrollTop?: number;
  onScrollTopChange?(scrollTop: number): void;
  /**
   * Rows hand their elements on as the list scrolls: a row that leaves the view lends its elements
   * to one that enters, so a long scroll leaves no detached rows behind for the collector. Only for
   * rows that keep no state of their own for their item.
   */
  recycleRows?: boolean;
}

// Before the first measurement (and where layout is unavailable) a window-sized viewport is assumed.
const ASSUMED_HEIGHT = 720;

/** The top of every row and, last, the height of them all. */
export function rowTops<T>(items: readonly T[], rowHeight: number | ((item: T) => number)): number[] {
  const tops = new Array<number>(items.length + 1);
  tops[0] = 0;
  for (let index = 0; index < items.length; index += 1) {
    tops[index + 1] = tops[index] + (typeof rowHeight === "number" ? rowHeight : rowHeight(items[index]));
  }
  return tops;
}

/** The index of the row that covers `offset`: the last row whose top is at or above it. */
export function rowAt(tops: readonly number[], offset: number): number {
  let low = 0;
  let high = tops.length - 2;
  if (high < 0) return 0;
  while (low < high) {
    const middle = Math.ceil((low + high) / 2);
    if (tops[middle] <= offset) low = middle;
    else high = middle - 1;
  }
  return low;
}

/** A list of rows of known heights that puts only the rows in view (and a few around them) in the DOM. */
export function VirtualList<T>(props: VirtualListProps<T>) {
  const { items, rowHeight, overscan = 8, onRangeChange, onDrawnRangeChange, onScrollTopChange } = props;
  const container = useRef<HTMLDivElement>(null);
  const [scrollTop, setScrollTop] = useState(props.initialScrollTop ?? 0);
  const [height, setHeight] = useState(0);
  const initialScrollTop = useRef(props.initialScrollTop);
  useLayoutEffect(() => {
    const element = container.current;
    if (!element || !initialScrollTop.current) return;
    element.scrollTop = initialScrollTop.current;
    // The content may be shorter than before: the place the element took is the one drawn.
    setScrollTop(element.scrollTop);
  }, []);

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
  const tops = useMemo(() => rowTops(items, rowHeight), [items, rowHeight]);
  useImperativeHandle(
    props.handle,
    () => ({
      scrollToRow(index, align) {
        const element = container.current;
        if (!element || index < 0 || index >= items.length) return;
        const shown = element.clientHeight > 0 ? element.clientHeight : viewport;
        const target = scrollTopFor(
          { top: tops[index], bottom: tops[index + 1] },
          { scrollTop: element.scrollTop, height: shown },
          align,
        );
        if (target === element.scrollTop) return;
        element.scrollTop = target;
        // The element clamps the position to its content; the rows drawn are those of where it went.
        setScrollTop(element.scrollTop);
        onScrollTopChange?.(element.scrollTop);
      },
    }),
    [items.length, tops, viewport, onScrollTopChange],
  );
  const first = rowAt(tops, scrollTop);
  // The rows that start above the viewport's lower edge.
  const bottom = scrollTop + viewport;
  const lowest = rowAt(tops, bottom);
  const last = Math.min(items.length, lowest + (tops[lowest] < bottom ? 1 : 0));
  const start = Math.max(0, first - overscan);
  const end = Math.min(items.length, last + overscan);

  useEffect(() => {
    onRangeChange?.({ start: first, end: last });
  }, [first, last, onRangeChange]);
  useLayoutEffect(() => {
    onDrawnRangeChange?.({ start, end });
  }, [start, end, onDrawnRangeChange]);

  // The most rows drawn at once: as many element sets are lent around while recycling.
  const slots = useRef(0);
  slots.current = Math.max(slots.current, end - start);
  const rows: ReactNode[] = [];
  for (let index = start; index < end; index += 1) {
    const item = items[index];
    rows.push(
      <div
        key={props.recycleRows ? index % slots.current : props.itemKey(item)}
        className={props.rowClassName ? `virtual-list__row ${props.rowClassName(item)}`.trim() : "virtual-list__row"}
        style={{ position: "absolute", top: tops[index], left: 0, right: 0, height: tops[index + 1] - tops[index] }}
      >
        {props.renderItem(item, index)}
      </div>,
    );
  }
  return (
    <div
      ref={container}
      className={props.className}
      style={{ overflowY: "auto", position: "relative" }}
      onScroll={(event) => {
        setScrollTop(event.currentTarget.scrollTop);
        props.onScrollTopChange?.(event.currentTarget.scrollTop);
      }}
    >
      <div style={{ height: tops[items.length], position: "relative" }}>{rows}</div>
    </div>
  );
}
