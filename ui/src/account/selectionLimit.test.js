// @vitest-environment node
import { describe, expect, it } from 'vitest'
import { selectionLimit } from './selectionLimit.js'

describe('selection limits', () => {
  it.each([
    ['free', 2, 20],
    ['free', 1, 50],
    ['free', null, 50],
    ['paid', 2, Infinity],
    ['paid', 1, Infinity],
  ])('%s plan, device type %s: %s', (plan, deviceType, limit) => {
    expect(selectionLimit(plan, deviceType)).toBe(limit)
  })
})
