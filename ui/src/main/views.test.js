// @vitest-environment node
import { describe, expect, it } from 'vitest'
import { TERMS_VERSION } from '../terms/termsTexts.js'
import { currentView, newGroupIds } from './views.js'

describe('the view machine', () => {
  const accepted = { termsAcceptedVersion: TERMS_VERSION }
  // [case, loading, payload, auth override, view]
  const table = [
    ['before the first state', true, { signedIn: true, settings: accepted }, null, 'loading'],
    ['signed out', false, { signedIn: false, settings: accepted }, null, 'account'],
    ['no payload at all', false, null, null, 'account'],
    ['a guest looking at sign-up', false, { signedIn: true, isGuest: true, settings: accepted }, 'login', 'account'],
    ['signed in, terms never accepted', false, { signedIn: true, settings: {} }, null, 'terms'],
    ['signed in, older terms', false, { signedIn: true, settings: { termsAcceptedVersion: '2025-01-01' } }, null, 'terms'],
    ['signed in, current terms', false, { signedIn: true, settings: accepted }, null, 'dashboard'],
  ]
  it.each(table)('%s', (_, loading, payload, authOverride, view) => {
    expect(currentView({ loading, payload, authOverride })).toBe(view)
  })

  it('new groups are those the earlier payload lacked, in the new order', () => {
    const groups = (...ids) => ({ groups: ids.map((groupId) => ({ groupId })) })
    expect(newGroupIds(groups('a', 'b'), groups('c', 'a', 'e', 'b', 'd'))).toEqual(['c', 'e', 'd'])
    expect(newGroupIds(groups('a'), groups('a'))).toEqual([])
    expect(newGroupIds({}, groups('x'))).toEqual(['x'])
  })
})
