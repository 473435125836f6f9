/** The project's public pages that the About window links to. */
export const projectLinks = {
  sourceRepository: "https://github.com/dovek/pelmor",
  website: "https://pelmor.dovek.dev",
} as const;
