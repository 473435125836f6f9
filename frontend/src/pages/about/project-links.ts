/**
 * The project's public pages that the About window links to. The build writes its configured
 * addresses in place of the two names between "@" when it embeds the pages.
 */
export const projectLinks = {
  sourceRepository: "@PELMOR_SOURCE_REPOSITORY_URL@",
  website: "@PELMOR_WEBSITE_URL@",
} as const;
