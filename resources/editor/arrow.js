// Arrow annotations: a shaft from (startX, startY) to (endX, endY) with a filled head at the end.
// "normal" is straight; "left" and "right" bend the shaft to that side of the direction of
// travel. The weight sets the stroke width. Coordinates are image points, origin top-left.
(function (root) {
  'use strict';
  const Pictova = (root.Pictova = root.Pictova || {});

  const STYLES = ['normal', 'left', 'right'];
  const WEIGHTS = ['small', 'medium', 'large'];
  const DEFAULT_STYLE = 'normal';
  const DEFAULT_WEIGHT = 'medium';
  // Order in which the "2" key steps through the styles.
  const STYLE_CYCLE = ['normal', 'right', 'left'];
  const STROKE_WIDTHS = { small: 3, medium: 6, large: 10 };
  // How far the bent styles push the middle of the shaft, as a share of the arrow's length.
  const BEND = 0.3;
  const SVG_NS = 'http://www.w3.org/2000/svg';

  function normalizeStyle(value) {
    return STYLES.includes(value) ? value : DEFAULT_STYLE;
  }

  function normalizeWeight(value) {
    return WEIGHTS.includes(value) ? value : DEFAULT_WEIGHT;
  }

  function nextStyle(current) {
    const index = STYLE_CYCLE.indexOf(current);
    return STYLE_CYCLE[(index + 1) % STYLE_CYCLE.length];
  }

  function nextWeight(current) {
    const index = WEIGHTS.indexOf(current);
    return WEIGHTS[(index + 1) % WEIGHTS.length];
  }

  function strokeWidth(weight) {
    return STROKE_WIDTHS[normalizeWeight(weight)];
  }

  function fmt(n) {
    return String(Math.round(n * 100) / 100);
  }

  // The control point of the bent shaft, or null for a straight one.
  function controlPoint(sx, sy, ex, ey, style) {
    const dx = ex - sx;
    const dy = ey - sy;
    const length = Math.hypot(dx, dy);
    if (style === 'normal' || length === 0) return null;
    // With y growing downwards, (dy, -dx) points to the left of the direction of travel.
    const side = style === 'left' ? 1 : -1;
    const nx = (dy / length) * side;
    const ny = (-dx / length) * side;
    return { x: (sx + ex) / 2 + nx * length * BEND, y: (sy + ey) / 2 + ny * length * BEND };
  }

  // Paths of one arrow: the shaft (stroked) and the head (filled), plus its stroke width.
  function geometry(annotation) {
    const sx = annotation.startX;
    const sy = annotation.startY;
    const ex = annotation.endX;
    const ey = annotation.endY;
    const style = normalizeStyle(annotation.arrowStyle);
    const width = strokeWidth(annotation.arrowWeight);
    const length = Math.hypot(ex - sx, ey - sy);
    const control = controlPoint(sx, sy, ex, ey, style);
    // Direction of the shaft where it meets the head.
    let tx = ex - (control ? control.x : sx);
    let ty = ey - (control ? control.y : sy);
    const tangentLength = Math.hypot(tx, ty) || 1;
    tx /= tangentLength;
    ty /= tangentLength;
    const headLength = Math.min(Math.max(width * 4, 12), length * 0.5);
    const headHalfWidth = Math.max(headLength * 0.55, width);
    const baseX = ex - tx * headLength;
    const baseY = ey - ty * headLength;
    // The shaft stops inside the head so its square end never shows past the tip.
    const shaftEndX = ex - tx * headLength * 0.6;
    const shaftEndY = ey - ty * headLength * 0.6;
    const shaft = control
      ? `M${fmt(sx)} ${fmt(sy)} Q${fmt(control.x)} ${fmt(control.y)} ${fmt(shaftEndX)} ${fmt(shaftEndY)}`
      : `M${fmt(sx)} ${fmt(sy)} L${fmt(shaftEndX)} ${fmt(shaftEndY)}`;
    const head =
      `M${fmt(ex)} ${fmt(ey)} ` +
      `L${fmt(baseX - ty * headHalfWidth)} ${fmt(baseY + tx * headHalfWidth)} ` +
      `L${fmt(baseX + ty * headHalfWidth)} ${fmt(baseY - tx * headHalfWidth)} Z`;
    return { shaft, head, width, control };
  }

  // The box around the arrow, for the selection outline.
  function bounds(annotation) {
    const control = controlPoint(
      annotation.startX,
      annotation.startY,
      annotation.endX,
      annotation.endY,
      normalizeStyle(annotation.arrowStyle)
    );
    const xs = [annotation.startX, annotation.endX];
    const ys = [annotation.startY, annotation.endY];
    if (control) {
      // The curve stays inside the triangle of its end and control points; its middle reaches
      // halfway to the control point.
      xs.push((annotation.startX + annotation.endX) / 4 + control.x / 2);
      ys.push((annotation.startY + annotation.endY) / 4 + control.y / 2);
    }
    const x = Math.min(...xs);
    const y = Math.min(...ys);
    return { x, y, width: Math.max(...xs) - x, height: Math.max(...ys) - y };
  }

  function createElement(doc) {
    const svg = doc.createElementNS(SVG_NS, 'svg');
    svg.setAttribute('class', 'pv-ann pv-vector pv-arrow draggable');
    const hit = doc.createElementNS(SVG_NS, 'path');
    hit.setAttribute('class', 'pv-hit draggable');
    const shaft = doc.createElementNS(SVG_NS, 'path');
    shaft.setAttribute('class', 'pv-shaft draggable');
    const head = doc.createElementNS(SVG_NS, 'path');
    head.setAttribute('class', 'pv-head draggable');
    svg.append(hit, shaft, head);
    return svg;
  }

  function updateElement(svg, annotation, color, imageSize) {
    const g = geometry(annotation);
    svg.setAttribute('viewBox', `0 0 ${imageSize.width} ${imageSize.height}`);
    svg.setAttribute('width', String(imageSize.width));
    svg.setAttribute('height', String(imageSize.height));
    const [hit, shaft, head] = svg.children;
    hit.setAttribute('d', g.shaft + ' ' + g.head);
    hit.setAttribute('stroke-width', String(Math.max(g.width + 12, 16)));
    shaft.setAttribute('d', g.shaft);
    shaft.setAttribute('stroke', color);
    shaft.setAttribute('stroke-width', String(g.width));
    head.setAttribute('d', g.head);
    head.setAttribute('fill', color);
    head.setAttribute('stroke', color);
    head.setAttribute('stroke-width', String(Math.max(1, g.width / 3)));
  }

  Pictova.Arrow = {
    STYLES,
    WEIGHTS,
    DEFAULT_STYLE,
    DEFAULT_WEIGHT,
    normalizeStyle,
    normalizeWeight,
    nextStyle,
    nextWeight,
    strokeWidth,
    controlPoint,
    geometry,
    bounds,
    createElement,
    updateElement,
  };
})(typeof globalThis !== 'undefined' ? globalThis : window);
