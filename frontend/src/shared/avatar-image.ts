/** Only a data URL of an image is used as a picture's source: a reply of any other form is dropped. */
export const avatarImageSource = (reply: unknown): string | undefined =>
  typeof reply === "string" && reply.startsWith("data:image/") ? reply : undefined;
