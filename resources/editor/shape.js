// Shape annotations: outlined rectangle, rounded rectangle, oval, or a straight line. Every
// shape keeps its box in x, y, width, height (image points, origin top-left); a line also keeps
// its two ends in startX/startY/endX/endY because its box alone cannot tell its direction.
(function (root) {
  'use strict';
  const Pictova = (root.Pictova = root.Pictova || {});

  const TYPES = ['rectangle', 'rounded', 'oval', 'line'];
  const DEFAULT_TYPE = 'rectangle';
  const STROKE_WIDTH = 5;
  const CORNER_RADIUS = 16;
  const SVG_NS = 'http://www.w3.org/2000/svg';

  function normalizeType(value) {
    return TYPES.includes(value) ? value : DEFAULT_TYPE;
  }

  function nextType(current) {
    const index = TYPES.indexOf(current);
    return TYPES[(index + 1) % TYPES.length];
  }

  function hasEnds(annotation) {
    return ['startX', 'startY', 'endX', 'endY'].every(
      (key) => typeof annotation[key] === 'number' && Number.isFinite(annotation[key])
    );
  }

  // The two ends of a line: the stored ends when present, else the diagonal of its box.
  function lineEnds(annotation) {
    if (hasEnds(annotation)) {
      return { x1: annotation.startX, y1: annotation.startY, x2: annotation.endX, y2: annotation.endY };
    }
    return {
      x1: annotation.x,
      y1: annotation.y,
      x2: annotation.x + annotation.width,
      y2: annotation.y + annotation.height,
    };
  }

  // Sets a line's ends and the box that holds them.
  function setLineEnds(annotation, x1, y1, x2, y2) {
    annotation.startX = x1;
    annotation.startY = y1;
    annotation.endX = x2;
    annotation.endY = y2;
    annotation.x = Math.min(x1, x2);
    annotation.y = Math.min(y1, y2);
    annotation.width = Math.abs(x2 - x1);
    annotation.height = Math.abs(y2 - y1);
  }

  function createElement(doc) {
    const svg = doc.createElementNS(SVG_NS, 'svg');
    svg.setAttribute('class', 'pv-ann pv-vector pv-shape draggable');
    return svg;
  }

  function updateElement(svg, annotation, color, imageSize) {
    const type = normalizeType(annotation.shapeType);
    svg.setAttribute('viewBox', `0 0 ${imageSize.width} ${imageSize.height}`);
    svg.setAttribute('width', String(imageSize.width));
    svg.setAttribute('height', String(imageSize.height));
    svg.setAttribute('class', `pv-ann pv-vector pv-shape draggable draw-item-shape shape-${type}`);
    const doc = svg.ownerDocument;
    const tag = type === 'line' ? 'line' : type === 'oval' ? 'ellipse' : 'rect';
    if (svg.dataset.kind !== tag) {
      svg.replaceChildren(doc.createElementNS(SVG_NS, tag), doc.createElementNS(SVG_NS, tag));
      svg.children[0].setAttribute('class', 'pv-hit draggable');
      svg.children[1].setAttribute('class', 'pv-stroke draggable');
      svg.dataset.kind = tag;
    }
    const half = STROKE_WIDTH / 2;
    for (const el of svg.children) {
      if (tag === 'line') {
        const ends = lineEnds(annotation);
        el.setAttribute('x1', String(ends.x1));
        el.setAttribute('y1', String(ends.y1));
        el.setAttribute('x2', String(ends.x2));
        el.setAttribute('y2', String(ends.y2));
      } else if (tag === 'ellipse') {
        el.setAttribute('cx', String(annotation.x + annotation.width / 2));
        el.setAttribute('cy', String(annotation.y + annotation.height / 2));
        el.setAttribute('rx', String(Math.max(0, annotation.width / 2 - half)));
        el.setAttribute('ry', String(Math.max(0, annotation.height / 2 - half)));
      } else {
        // The stroke lies inside the box, so the box is exactly what the user dragged out.
        const w = Math.max(0, annotation.width - STROKE_WIDTH);
        const h = Math.max(0, annotation.height - STROKE_WIDTH);
        el.setAttribute('x', String(annotation.x + half));
        el.setAttribute('y', String(annotation.y + half));
        el.setAttribute('width', String(w));
        el.setAttribute('height', String(h));
        const radius = type === 'rounded' ? Math.min(CORNER_RADIUS, w / 2, h / 2) : 0;
        el.setAttribute('rx', String(radius));
        el.setAttribute('ry', String(radius));
      }
    }
    const [hit, stroke] = svg.children;
    hit.setAttribute('stroke-width', String(STROKE_WIDTH + 12));
    stroke.setAttribute('stroke', color);
    stroke.setAttribute('stroke-width', String(STROKE_WIDTH));
  }

  Pictova.Shape = {
    TYPES,
    DEFAULT_TYPE,
    STROKE_WIDTH,
    normalizeType,
    nextType,
    lineEnds,
    setLineEnds,
    createElement,
    updateElement,
  };
})(typeof globalThis !== 'undefined' ? globalThis : window);
