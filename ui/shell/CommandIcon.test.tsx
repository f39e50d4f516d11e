import type { ReactElement } from "react";
import { describe, expect, it } from "vitest";
import { renderToStaticMarkup } from "react-dom/server";
import { CircleUser, CodeXml, Hash, TriangleAlert } from "lucide-react";
import { CommandIcon } from "./CommandIcon";
import { paletteIcons } from "./paletteIcons";

const svg = (el: ReactElement) => renderToStaticMarkup(el);

describe("paletteIcons", () => {
  it("holds exactly the 43 icon names", () => {
    expect(Object.keys(paletteIcons).sort()).toEqual([
      "AlertTriangle", "ArrowRight", "BookOpen", "Brain", "Code2", "Cog", "Columns3", "FileCode", "FileCode2",
      "FilePlus", "FileText", "FolderOpen", "FolderPlus", "FolderTree", "GitBranch", "Hash", "Heading1", "Heading2",
      "Heading3", "History", "Info", "LayoutGrid", "Lightbulb", "ListChecks", "ListTree", "MessageSquare", "Minus",
      "MoveDiagonal", "Network", "Play", "Printer", "Quote", "RefreshCw", "Save", "Settings2", "ShieldAlert",
      "Sparkles", "Square", "SquareDashed", "SquareStack", "Table", "Target", "UserCircle",
    ]);
  });

  it("draws the three renamed icons under their current lucide names", () => {
    expect(paletteIcons.AlertTriangle).toBe(TriangleAlert);
    expect(paletteIcons.Code2).toBe(CodeXml);
    expect(paletteIcons.UserCircle).toBe(CircleUser);
  });
});

describe("CommandIcon", () => {
  const hash = svg(<Hash size={14} aria-hidden="true" className="flex-shrink-0 text-zinc-400" />);

  it.each([
    ["an unknown name", "NoSuchIcon"],
    ["a missing name", undefined],
    ["an Object member's name", "toString"],
    ["an inherited name", "__proto__"],
  ])("draws Hash for %s", (_what, name) => {
    expect(svg(<CommandIcon name={name} />)).toBe(hash);
  });

  it("draws the named icon, 14 px and grey by default, emerald when active", () => {
    const plain = svg(<CommandIcon name="Play" />);
    expect(plain).toContain("lucide-play");
    expect(plain).toContain('width="14"');
    expect(plain).toContain("text-zinc-400");
    const active = svg(<CommandIcon name="Play" active size={12} />);
    expect(active).toContain('width="12"');
    expect(active).toContain("text-emerald-400");
    expect(active).toContain("flex-shrink-0");
  });
});
