/**
 * The stand-in avatar of an author without an image: up to two initials on one of six colours
 * chosen by the name.
 */

/** The first character of each of the first two words, upper-cased; whole code points, never half a pair. */
export function generatedAvatarInitials(name: string): string {
  return name
    .split(" ")
    .filter((word) => word !== "")
    .slice(0, 2)
    .map((word) => String.fromCodePoint(word.codePointAt(0) as number).toUpperCase())
    .join("");
}

/** Which of the six avatar colours the name gets: a 31-multiplier hash over its UTF-16 code units. */
export function generatedAvatarColourIndex(name: string): number {
  let hash = 0;
  for (let i = 0; i < name.length; i += 1) {
    // The shift works on the 32-bit integer of the hash; the subtraction and sum stay in doubles.
    hash = name.charCodeAt(i) + ((hash << 5) - hash);
  }
  return Math.abs(hash) % 6;
}

export function generatedAvatarColourClass(name: string): string {
  return `generated-avatar--colour-${generatedAvatarColourIndex(name)}`;
}
