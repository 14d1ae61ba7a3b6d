// Testing Library unmounts what a test rendered only when told to: vitest runs
// without global hooks.
import { cleanup } from '@testing-library/react'
import { afterEach } from 'vitest'

afterEach(cleanup)
