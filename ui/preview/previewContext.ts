import { createContext } from "react";
import type { HeadingElements } from "./headingElements";

export interface HeadingSlot {
  /** The outline's id, or none when the rendered text matches no entry. */
  id: string | undefined;
  /** Earlier headings with the same level and rendered text. */
  occurrence: number;
}

/** The slots of one block's headings, in the order the block renders them. */
export type HeadingSlots = readonly HeadingSlot[];

const noSlots: HeadingSlots = [];

/** Ids and occurrence indices of the headings of one rendered block. */
export const HeadingSlotsContext = createContext<HeadingSlots>(noSlots);

/** Reads the current document body when a section is copied. */
export const BodyReaderContext = createContext<() => string>(() => "");

/** Where the preview's headings register their elements, when something follows them. */
export const HeadingElementsContext = createContext<HeadingElements | null>(null);

/**
 * Where the wiki links of the shown note lead: the address of the note a
 * link's inside ("Nota#Titolo|testo") reaches, or null when it reaches none.
 */
export interface WikiLinkResolver {
  href(inner: string): string | null;
}

/** The vault's wiki links for the preview; without one every wiki link shows as not yet a note. */
export const WikiLinkContext = createContext<WikiLinkResolver | null>(null);
