// Dates come from repositories and peers, where anything that parses may be there: a commit dated
// far past the last day a date object can hold, or a text no date parser reads. Such a date is drawn
// as the text it came as; a formatter that throws must never take the rest of a view with it.

const formatters = new Map<string, Intl.DateTimeFormat>();

/** One formatter per locale and style: making one at every call costs a good part of drawing a list. */
export function dateFormatter(locale?: string, options?: Intl.DateTimeFormatOptions): Intl.DateTimeFormat {
  const key = `${locale ?? ""}|${options ? JSON.stringify(options) : ""}`;
  let format = formatters.get(key);
  if (!format) {
    format = new Intl.DateTimeFormat(locale, options);
    formatters.set(key, format);
  }
  return format;
}

/** `date` drawn by `draw`, or `raw` when it is no date that can be drawn. */
export function drawDate(date: Date, raw: string, draw: (date: Date) => string): string {
  if (Number.isNaN(date.getTime())) return raw;
  try {
    return draw(date);
  } catch {
    return raw;
  }
}

/** A date given as text (ISO 8601 or RFC 2822), drawn by `draw`, or the text itself. */
export function drawDateText(text: string, draw: (date: Date) => string): string {
  return drawDate(new Date(text), text, draw);
}

/** A date given as seconds since 1970, drawn by `draw`, or the number as written. */
export function drawEpochSeconds(seconds: number, draw: (date: Date) => string): string {
  return drawDate(new Date(seconds * 1000), String(seconds), draw);
}

const dateTimeStyle: Intl.DateTimeFormatOptions = {
  year: "numeric",
  month: "numeric",
  day: "numeric",
  hour: "numeric",
  minute: "numeric",
  second: "numeric",
};

/** The locale's date and time, or the text as it came. */
export const localDateTimeText = (text: string, locale?: string) =>
  drawDateText(text, (date) => dateFormatter(locale, dateTimeStyle).format(date));

/** The locale's date and time of seconds since 1970, or the number as written. */
export const localDateTimeSeconds = (seconds: number, locale?: string) =>
  drawEpochSeconds(seconds, (date) => dateFormatter(locale, dateTimeStyle).format(date));
