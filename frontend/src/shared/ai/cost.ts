/** A provider's reported cost in US dollars, to the micro-dollar: one call costs fractions of a cent. */
export const costText = (dollars: number) => `$${dollars.toFixed(6)}`;
