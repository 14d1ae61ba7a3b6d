// @vitest-environment node
// The catalogue file both the page and the program are built from holds
// together with the frame geometry file beside it.
import { describe, expect, it } from 'vitest'
import CATALOG from './printCatalog.json' with { type: 'json' }
import GEOMETRY from './frameGeometry.json' with { type: 'json' }
import { paperById } from './printCatalog.js'

describe('the print catalogue', () => {
  it('gives every frame, and only those, a geometry and a category', () => {
    expect(Object.keys(GEOMETRY.frames).sort()).toEqual(CATALOG.frames.map((frame) => frame.id).sort())
    for (const frame of CATALOG.frames) expect(CATALOG.frameCategories).toContain(frame.category)
  })

  it('has ids of its own for each kind', () => {
    for (const list of [CATALOG.papers, CATALOG.frames, CATALOG.filters]) {
      const ids = list.map((item) => item.id)
      expect(new Set(ids).size).toBe(ids.length)
    }
  })

  it('stands a paper of its own in for an unknown id', () => {
    expect(paperById('nope').id).toBe(CATALOG.unknownPaper.sidesOf)
  })
})
