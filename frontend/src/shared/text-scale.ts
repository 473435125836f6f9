/** The text scales the settings offer and the back end keeps, smallest first. */
export const TEXT_SCALES = [0.9, 1, 1.1, 1.2, 1.3] as const;
export type TextScale = (typeof TEXT_SCALES)[number];

/** One of the text scales: the value itself when it is one exactly, else 1. */
export function normalizeTextScale(value: unknown): TextScale {
  let number: number;
  if (typeof value === "number") number = value;
  else if (typeof value === "string" && value.trim() !== "") number = Number(value);
  else return 1;
  return TEXT_SCALES.find((scale) => scale === number) ?? 1;
}

/** Sets `--text-scale`, by which the style sheets multiply their font sizes; returns the scale set. */
export function applyTextScale(value: unknown, element: HTMLElement = document.documentElement): TextScale {
  const scale = normalizeTextScale(value);
  element.style.setProperty("--text-scale", String(scale));
  return scale;
}
