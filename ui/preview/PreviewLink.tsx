import { useContext, type AnchorHTMLAttributes } from "react";
import { WikiLinkContext } from "./previewContext";
import { WIKI_CLASS } from "./wikiLinkSyntax";

type LinkProps = AnchorHTMLAttributes<HTMLAnchorElement> & { "data-wiki"?: string; node?: unknown };

/**
 * Every rendered link. A wiki link gets the address of the note it reaches,
 * or the look of a note still to be made; any other link renders as it is.
 */
export function PreviewLink({ node: _node, ...props }: LinkProps) {
  const resolver = useContext(WikiLinkContext);
  const inner = props["data-wiki"];
  if (inner === undefined) return <a {...props} />;
  const href = resolver?.href(inner) ?? null;
  if (href !== null) return <a {...props} href={href} />;
  return (
    <a {...props} className={`${WIKI_CLASS} wiki-link-unresolved`} role="link" tabIndex={0} title="Nota non ancora creata" />
  );
}
