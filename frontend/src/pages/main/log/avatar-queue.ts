import { avatarImageSource } from "../../../shared/avatar-image";

export const AVATARS_IN_FLIGHT = 3;
/** Rows asked for whenever the list changes, and rows beyond the visible ones. */
export const AVATAR_FIRST_ROWS = 20;
export const AVATAR_ROWS_BELOW = 5;

export interface AvatarQueue {
  /** Starts over for another repository or scope (or new settings): answers asked before are dropped. */
  reset(repoPath: string | null): void;
  /** Asks for each e-mail not yet done, in flight or queued, in order. */
  request(emails: Iterable<string>): void;
  /** The image for the e-mail once one is known. */
  image(email: string): string | undefined;
  dispose(): void;
}

/** Looks up the authors' avatars, each e-mail once per generation, at most three at a time. */
export function createAvatarQueue(options: {
  fetch(email: string, repoPath: string): Promise<string | null>;
  onChange(): void;
}): AvatarQueue {
  let repoPath: string | null = null;
  let generation = 0;
  let images = new Map<string, string>();
  let queue: string[] = [];
  const queued = new Set<string>();
  const inFlight = new Set<string>();
  const done = new Set<string>();

  const startNext = () => {
    while (inFlight.size < AVATARS_IN_FLIGHT && queue.length > 0 && repoPath !== null) {
      const email = queue.shift() as string;
      queued.delete(email);
      inFlight.add(email);
      const asked = generation;
      const finish = (reply: unknown) => {
        if (asked !== generation) return;
        inFlight.delete(email);
        done.add(email);
        const source = avatarImageSource(reply);
        if (source !== undefined) {
          images.set(email, source);
          options.onChange();
        }
        startNext();
      };
      options.fetch(email, repoPath).then(finish, () => finish(null));
    }
  };

  return {
    reset(next) {
      repoPath = next;
      generation += 1;
      images = new Map();
      queue = [];
      queued.clear();
      inFlight.clear();
      done.clear();
      options.onChange();
    },
    request(emails) {
      for (const email of emails) {
        if (email === "" || done.has(email) || inFlight.has(email) || queued.has(email)) continue;
        queue.push(email);
        queued.add(email);
      }
      startNext();
    },
    image: (email) => images.get(email),
    dispose() {
      generation += 1;
      repoPath = null;
    },
  };
}
