/**
 * The copy mark drawn as a picture: no font the window ships or finds on every desktop has a glyph
 * for it, and a missing glyph draws as a box.
 */
export function CopyIcon() {
  return (
    <svg className="copy-icon" width="12" height="12" viewBox="0 0 12 12" aria-hidden="true" focusable="false">
      <rect x="3.5" y="3.5" width="7" height="7" rx="1" fill="none" stroke="currentColor" />
      <path d="M2 8.5 H1.5 V1.5 H8.5 V2" fill="none" stroke="currentColor" />
    </svg>
  );
}
