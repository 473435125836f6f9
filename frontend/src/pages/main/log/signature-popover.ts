import type { IdentityScope, SshAllowedSignerStatus } from "../../../shared/backend/types";

export const SIGNATURE_POPOVER_WIDTH = 280;
const GAP = 6;
const MARGIN = 8;

export interface BadgeRect {
  top: number;
  bottom: number;
  left: number;
  right: number;
}

/**
 * Above the badge, or below it when above would leave the viewport's top margin; pulled up to stay
 * inside the bottom margin; centred on the badge and kept inside the side margins.
 */
export function signaturePopoverPosition(
  badge: BadgeRect,
  height: number,
  viewport: { width: number; height: number },
): { top: number; left: number } {
  let top = badge.top - height - GAP;
  if (top < MARGIN) top = badge.bottom + GAP;
  if (top + height > viewport.height - MARGIN) top = viewport.height - height - MARGIN;
  const centre = (badge.left + badge.right) / 2;
  const left = Math.min(
    Math.max(centre - SIGNATURE_POPOVER_WIDTH / 2, MARGIN),
    viewport.width - SIGNATURE_POPOVER_WIDTH - MARGIN,
  );
  return { top, left };
}

/** A fingerprint such as "SHA256:digest" is shown as its digest; one without a colon as it is. */
export function shownFingerprint(fingerprint: string): string {
  const colon = fingerprint.indexOf(":");
  return colon === -1 ? fingerprint : fingerprint.slice(colon + 1);
}

/** Whether adding the user's signing key would let its signatures verify. */
export const needsAllowedSignersRepair = (status: SshAllowedSignerStatus) =>
  status.setupNeeded && status.signingKeyPresent && !status.signingKeyTrusted;

export interface AllowedSignersOffer {
  scope: IdentityScope;
  status: SshAllowedSignerStatus;
}

/**
 * The repair to offer: the repository's own allowed signers when they need it, else the global
 * ones when those do. A failed status query offers nothing.
 */
export async function findAllowedSignersOffer(
  read: (scope: IdentityScope) => Promise<SshAllowedSignerStatus>,
): Promise<AllowedSignersOffer | null> {
  try {
    for (const scope of ["Local", "Global"] as const) {
      const status = await read(scope);
      if (needsAllowedSignersRepair(status)) return { scope, status };
    }
  } catch {
    return null;
  }
  return null;
}
