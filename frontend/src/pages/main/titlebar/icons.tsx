/** The window's icons (title bar, file and folder rows): small inline drawings in the current text colour. */

const svg = (path: string) => (
  <svg
    viewBox="0 0 16 16"
    width="14"
    height="14"
    fill="none"
    stroke="currentColor"
    strokeWidth="1.5"
    strokeLinecap="round"
    strokeLinejoin="round"
  >
    <path d={path} />
  </svg>
);

export const icons = {
  fetch: svg("M8 2v9M4.5 7.5 8 11l3.5-3.5M3 14h10"),
  pull: svg("M8 2v10M4 8l4 4 4-4"),
  push: svg("M8 14V4M4 8l4-4 4 4"),
  stash: svg("M2.5 5.5h11v8h-11zM4 2.5h8M5.5 9h5"),
  more: svg("M4 6l4 4 4-4"),
  chevron: svg("M4 6l4 4 4-4"),
  chevronLeft: svg("M10 4 6 8l4 4"),
  chevronRight: svg("M6 4l4 4-4 4"),
  branch: svg("M5 3v10M11 3v4a3 3 0 0 1-3 3H5"),
  newRepo: svg("M8 3v10M3 8h10"),
  clone: svg("M5 5h8v8H5zM3 11V3h8"),
  folder: svg("M2 4h4l1.5 1.5H14v7H2z"),
  file: svg("M4 1.5h5l3 3v10H4zM9 1.5v3h3"),
  terminal: svg("M2.5 3.5h11v9h-11zM5 7l2 1.5L5 10M8.5 10H11"),
  search: svg("M7 12A5 5 0 1 0 7 2a5 5 0 0 0 0 10zM14 14l-3.5-3.5"),
  info: svg("M8 14A6 6 0 1 0 8 2a6 6 0 0 0 0 12zM8 7.5V11M8 5h.01"),
  settings: svg(
    "M8 10a2 2 0 1 0 0-4 2 2 0 0 0 0 4zM8 1.5v2M8 12.5v2M1.5 8h2M12.5 8h2M3.4 3.4l1.4 1.4M11.2 11.2l1.4 1.4M3.4 12.6l1.4-1.4M11.2 4.8l1.4-1.4",
  ),
  remove: svg("M4 4l8 8M12 4l-8 8"),
};
